import { fileURLToPath } from 'node:url';

import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

import { favicon } from './favicon';
import { importAssetPackages, importAssets } from './import-assets';
import { shippedPackages } from './shipped-packages';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  // The licence list of the build is made from what reaches dist.
  plugins: [
    react(),
    favicon(),
    importAssets(),
    shippedPackages(
      fileURLToPath(new URL('../../../build/page-packages.json', import.meta.url)),
      importAssetPackages(),
    ),
  ],
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    // The host serves the page from memory; no source maps in the shipped files.
    sourcemap: false,
    // The storage providers send their pop-up back to a page of its own.
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        'oauth-callback': fileURLToPath(new URL('./oauth-callback.html', import.meta.url)),
      },
    },
  },
});
