// Test support: the page's #scene section with an empty master scene, attached to
// the body, which is where the scene's layers mount themselves.
export function sceneWithMaster(graphicsProfile: string | null = 'standard'): { scene: HTMLElement; master: HTMLElement } {
  const scene = document.createElement('section');
  scene.id = 'scene';
  if (graphicsProfile !== null) scene.setAttribute('data-graphics-profile', graphicsProfile);
  const master = document.createElement('div');
  master.className = 'master-scene';
  scene.append(master);
  document.body.append(scene);
  return { scene, master };
}
