// Skins: the shipped looks, the skin store over the preferences, the ".skn" file format and the Skins page.
export { BUILT_IN_SKINS, DEFAULT_SKIN, DEFAULT_SKIN_ID, builtInSkin } from './built-in';
export { skinExportName, skinFileName, SKIN_FILE_FILTER } from './file-name';
export { parseSkinFile, readSkinValues, type ParseSkinResult } from './parse-skin-file';
export {
  SkinProvider,
  useSkin,
  type ExportSkinResult,
  type ImportSkinResult,
  type SkinContextValue,
} from './SkinProvider';
