// The look of the interface, computed from the appearance preferences: colour helpers, the derived palette,
// the CSS variables of the application container and of the lyrics editor, and the resolved colour scheme.
export * from './colour';
export * from './palette';
export {
  EDITOR_FONT_STACKS,
  UI_FONT_STACKS,
  SHADOW_KINDS,
  SHADOW_OFFSETS,
  SHADOW_BASE_ALPHA,
  type ShadowKind,
} from './scales';
export { appCssVars, editorCssVars, elevationShadow, resolveCursorColor, type CssVars } from './css-vars';
export { useResolvedTheme } from './use-resolved-theme';
export { themeSwitchAttributes, type ThemeSwitchAttributes } from './switch-attributes';
export { rangeFillStyle } from './range-fill';
