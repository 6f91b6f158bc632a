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
      summary: 'What your Versari account holds, how to confirm your e-mail address, and where to sign out.',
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
        'Your account on the Versari service holds your songs, projects, word bank, versions and settings, so',
        'they follow you to any computer where you sign in.',
        '',
        '## Confirming your e-mail address',
        'While your address is not confirmed, a banner asks you to verify it. **Resend** sends the',
        'confirmation mail again.',
        '',
        '## Signing out',
        '**Log Out** at the bottom of the **Settings** dialog signs you out. Songs you wrote stay with your',
        'account on the service.',
        '',
        '## Account page',
        'This build does not have the **Account** page yet, so exporting your data and deleting your account',
        'are not offered in the window.',
      ],
    }),
  ],
};
