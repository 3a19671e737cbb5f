import { mountPage } from '../../foundation/frame/PageFrame';
import '../../foundation/frame/frame.css';

// The figures are reviewed in the component gallery; this build carries no beings page of its own.
mountPage(
  <main className="frame-placeholder">
    <h1>Beings</h1>
    <p>Not available in this build.</p>
  </main>,
);
