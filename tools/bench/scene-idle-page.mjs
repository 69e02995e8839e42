// Bench page entry: the page shell with the master scene and the scene runtime
// (query "scene=absent" leaves both out, as the baseline).
import '../../web/styles/base.css';
import { MasterScene } from '../../web/src/scene/master-scene.ts';
import { SceneRuntime } from '../../web/src/scene/scene-runtime.ts';

const sceneWanted = new URLSearchParams(location.search).get('scene') !== 'absent';

document.addEventListener('DOMContentLoaded', () => {
  const root = document.getElementById('scene');
  if (!root || !sceneWanted) {
    document.documentElement.setAttribute('data-bench-ready', 'true');
    return;
  }
  const master = new MasterScene();
  const runtime = new SceneRuntime(root);
  master.start();
  runtime.start();
  document.documentElement.setAttribute('data-bench-ready', 'true');
});
