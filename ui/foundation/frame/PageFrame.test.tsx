import { useLayoutEffect } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { mountPage } from './PageFrame';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}

afterEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
});

it('draws the page before mountPage returns, its layout effects run', () => {
  // React as a page runs it: in its test mode it would draw at once whatever the page asked for.
  globalThis.IS_REACT_ACT_ENVIRONMENT = false;
  const root = document.body.appendChild(document.createElement('div'));
  root.id = 'root';
  const firstLook = vi.fn();
  function Content() {
    useLayoutEffect(firstLook, []);
    return <p>The page’s content</p>;
  }

  mountPage(<Content />);
  expect(root).toHaveTextContent('The page’s content');
  expect(firstLook).toHaveBeenCalled();
});
