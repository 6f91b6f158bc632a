// The Legal and Licenses settings pages, mounted alone for browser tests, each with a query cache of its own so
// that a second mount starts as a new start of the application would.
import * as api from '@versari/core/api/index.ts';
import { LegalPage } from '@versari/core/help/LegalPage.tsx';
import { LicensesPage } from '@versari/core/help/LicensesPage.tsx';
import '@versari/core/shell/settings/settings.css';
import { QueryClientProvider } from '@tanstack/react-query';
import { createRoot, type Root } from 'react-dom/client';

let mounted: { root: Root; container: HTMLElement } | null = null;

function mount(page: 'legal' | 'licenses'): void {
  unmount();
  const container = document.createElement('div');
  container.className = 'harness-help-page';
  container.style.cssText = 'max-width: 760px; padding: 24px; background: #0f1530; font-family: sans-serif';
  document.body.append(container);
  const root = createRoot(container);
  const queryClient = api.createQueryClient();
  root.render(
    <api.trpc.Provider client={api.trpcClient} queryClient={queryClient}>
      <QueryClientProvider client={queryClient}>
        {page === 'legal' ? <LegalPage /> : <LicensesPage />}
      </QueryClientProvider>
    </api.trpc.Provider>,
  );
  mounted = { root, container };
}

function unmount(): void {
  if (!mounted) return;
  mounted.root.unmount();
  mounted.container.remove();
  mounted = null;
}

export const helpPages = { mount, unmount };
