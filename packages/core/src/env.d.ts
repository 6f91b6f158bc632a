// Build-time settings of the page; Vite replaces them, vitest supplies them, and plain Node has none.
interface ImportMetaEnv {
  readonly VITE_VERSARI_API_BASE_URL?: string;
  readonly VITE_VERSARI_DISTRIBUTION_CHANNEL?: string;
  readonly VITE_VERSARI_FEEDBACK_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

// A file's address among the built page's assets.
declare module '*?url' {
  const address: string;
  export default address;
}
