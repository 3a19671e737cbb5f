import { useEffect } from 'react';
import { mountPage } from '../../foundation/frame/PageFrame';
import { ROUTES } from '../../foundation/frame/routes';
import '../../foundation/frame/frame.css';

/** Skills moved into the settings panel; old links land here and go straight on to the main page. */
function SkillsMoved() {
  useEffect(() => window.location.replace(ROUTES.home), []);
  return (
    <main className="frame-placeholder">
      <p role="status">
        Skills are now in Settings → Skills. <a href={ROUTES.home}>Redirecting…</a>
      </p>
    </main>
  );
}

mountPage(<SkillsMoved />);
