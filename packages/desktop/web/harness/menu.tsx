// Mounts the editor's context menu at a window position, for geometry checks in the browser.
import { ContextMenu } from '@versari/core/editor/ContextMenu.tsx';
import { createRoot } from 'react-dom/client';

export function mountContextMenu(labels: string[], position: { top: number; left: number }): () => void {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  const items = labels.map((label) => ({ label, onClick: () => {} }));
  root.render(<ContextMenu items={items} position={position} onClose={() => {}} />);
  return () => {
    root.unmount();
    container.remove();
  };
}
