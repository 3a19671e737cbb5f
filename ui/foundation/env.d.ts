/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly QUILLMOOR_TARGET: string;
  readonly TOLVE_API_BASE: string;
  readonly QUILLMOOR_APP_URL: string;
}
