import { BeingsGallery } from '../../beings/BeingsGallery';
import { mountPage } from '../../foundation/frame/PageFrame';

mountPage(<BeingsGallery />);
