import { fileURLToPath } from 'node:url';

import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The lifecycle test page: built by its browser tests into a temporary folder, never into the shipped dist.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  logLevel: 'warn',
  plugins: [react()],
  build: { emptyOutDir: true, sourcemap: false, minify: false },
});
