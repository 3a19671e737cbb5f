// The inline script every page runs in its head, before the stylesheets paint anything, so a page
// opened in the light theme never flashes dark. It reads only the mirrored choice in local storage
// (the chat store has not loaded yet) and must stay plain ES5: it runs unbundled. It names only
// the globals `localStorage`, `matchMedia` and `document`, so a test can hand it fakes.
export const THEME_BEFORE_PAINT_SCRIPT = `(function () {
  try {
    var choice = null;
    try { choice = localStorage.getItem('quillmoor.appearance'); } catch (e) {}
    var dark;
    if (choice === 'vulcan') dark = true;
    else if (choice === 'day') dark = false;
    else {
      dark = true;
      try { dark = matchMedia('(prefers-color-scheme: dark)').matches; } catch (e) {}
    }
    document.documentElement.setAttribute('data-theme', dark ? 'vulcan' : 'light');
  } catch (e) {}
})();`;
