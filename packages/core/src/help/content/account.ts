// The help articles of the "Account" category.
import { defineArticle, type HelpCategoryContent } from './define';

const CATEGORY_ID = 'account';

export const account: HelpCategoryContent = {
  category: {
    id: CATEGORY_ID,
    slug: CATEGORY_ID,
    title: 'Account',
    description: 'Your Versari account: sign-in, e-mail address, data and sign-out.',
    icon: 'user',
    order: 14,
    articleIds: ['account-profile'],
  },
  articles: [
    defineArticle(CATEGORY_ID, {
      id: 'account-profile',
      title: 'Your account',
      summary:
        'What your Versari account holds, how to confirm your e-mail address, export your data, delete the account and sign out.',
      keywords: [
        'account',
        'profile',
        'email',
        'verify',
        'sign out',
        'log out',
        'delete account',
        'data export',
        'password',
      ],
      related: ['sign-in-sync', 'session-timeout', 'import-export-settings'],
      body: [
        'Your account on the Versari service holds your songs, projects, word bank, versions, certificates',
        'and settings, so they follow you to any computer where you sign in.',
        '',
        '## Confirming your e-mail address',
        'While your address is not confirmed, a banner asks you to verify it. **Resend** sends the',
        'confirmation mail again.',
        '',
        '## Exporting your data',
        'Under **Export My Data** in **Settings → Account**, **Export** saves everything the service holds',
        'about your account as `versari-data-YYYY-MM-DD.json` (dated in UTC) through a save dialog.',
        '',
        '## Deleting your account',
        '**Delete Account** on the same page asks you to type `DELETE` and, if you signed up with e-mail and',
        "password, your password. The account and its data are removed from the service, this computer's copy",
        'is wiped, and Versari returns to the sign-in screen. This cannot be undone.',
        '',
        '## Signing out',
        '**Log Out** at the bottom of the **Settings** dialog signs you out. Songs you wrote stay with your',
        'account on the service.',
      ],
    }),
  ],
};
