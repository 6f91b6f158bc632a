// The frame's pure pieces: song scope, the editor's song object, word counting, delete texts, panel tabs.
export * from './scope';
export * from './editor-song';
export * from './word-count';
export * from './delete-texts';
export * from './right-panel-tabs';
