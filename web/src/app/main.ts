import '../../styles/base.css';
import { bootApplication } from '../foundation/bootstrap';
import { pageBootPlan } from './boot-plan';

document.addEventListener('DOMContentLoaded', () => {
  bootApplication(pageBootPlan);
});
