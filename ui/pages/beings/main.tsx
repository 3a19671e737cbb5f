import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BeingsGallery } from '../../beings/BeingsGallery';
import '../../assets/styles/theme.css';
import '../../assets/styles/app.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BeingsGallery />
  </StrictMode>,
);
