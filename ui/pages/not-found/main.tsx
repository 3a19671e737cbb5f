import { mountPage } from '../../foundation/frame/PageFrame';
import { ROUTES } from '../../foundation/frame/routes';
import '../../foundation/frame/frame.css';

function NotFound() {
  return (
    <main className="frame-placeholder">
      <h1>Page not found</h1>
      <p>There is nothing at this address.</p>
      <a href={ROUTES.home}>Back to Quillmoor</a>
    </main>
  );
}

mountPage(<NotFound />);
