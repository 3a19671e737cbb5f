import type { HtmlTagDescriptor, Plugin } from 'vite';
import { THEME_BEFORE_PAINT_SCRIPT } from '../theme/themeBeforePaint';

export const PAGE_TITLE = 'Quillmoor';
export const PAGE_DESCRIPTION = 'Quillmoor desktop app for running and chatting with your own AI agents.';

/**
 * Gives every page of the export the same head: language, initial theme, title, description and
 * the theme script, which must run before the stylesheets so the first paint has the right colours.
 */
export function pageHeadPlugin(): Plugin {
  return {
    name: 'quillmoor-page-head',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        // The character set leads the head (it must be in the first bytes), the theme script next.
        const rooted = html
          .replace(/<html[^>]*>/i, '<html lang="en" data-theme="vulcan">')
          .replace(/\s*<meta\s+charset=[^>]*>/i, '');
        // A page that already carries one of these parts keeps its own.
        const has = (pattern: RegExp) => pattern.test(rooted);
        const tags: HtmlTagDescriptor[] = [{ tag: 'meta', attrs: { charset: 'utf-8' }, injectTo: 'head-prepend' }];
        if (!has(/quillmoor\.appearance/)) {
          tags.push({ tag: 'script', children: THEME_BEFORE_PAINT_SCRIPT, injectTo: 'head-prepend' });
        }
        if (!has(/<meta[^>]+name="viewport"/i)) {
          tags.push({ tag: 'meta', attrs: { name: 'viewport', content: 'width=device-width, initial-scale=1' }, injectTo: 'head' });
        }
        if (!has(/<title>/i)) tags.push({ tag: 'title', children: PAGE_TITLE, injectTo: 'head' });
        if (!has(/<meta[^>]+name="description"/i)) {
          tags.push({ tag: 'meta', attrs: { name: 'description', content: PAGE_DESCRIPTION }, injectTo: 'head' });
        }
        return { html: rooted, tags };
      },
    },
  };
}
