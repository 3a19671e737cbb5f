// The interface is a set of static pages the shell serves from its own resources; every page is a
// folder with an index.html, so addresses end in a slash.
export const ROUTES = {
  root: '/',
  home: '/home/',
  beings: '/beings/',
  skills: '/skills/',
  chatGallery: '/chat-gallery/',
} as const;

export const TROUBLESHOOTING_URL = 'https://quillmoor.app/help/troubleshooting';
