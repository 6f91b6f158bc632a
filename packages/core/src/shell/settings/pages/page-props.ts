/** What every preference page is handed: its section of the document and the function that changes it. */
export interface PreferencePageProps<P> {
  prefs: P;
  patch(patch: Partial<P>): void;
}
