// The help articles of the "Privacy & Security" category.
import { defineArticle, type HelpCategoryContent } from './define';

const CATEGORY_ID = 'privacy';

export const privacy: HelpCategoryContent = {
  category: {
    id: CATEGORY_ID,
    slug: CATEGORY_ID,
    title: 'Privacy & Security',
    description: 'Signing out after inactivity, and unlocking the mobile app.',
    icon: 'shield',
    order: 12,
    articleIds: ['session-timeout', 'biometric-unlock'],
  },
  articles: [
    defineArticle(CATEGORY_ID, {
      id: 'session-timeout',
      title: 'Session timeout',
      summary: 'Sign out automatically after a chosen time without activity in the Versari window.',
      keywords: ['session timeout', 'auto lock', 'inactivity', 'sign out', 'idle', 'security', 'lock'],
      platforms: ['desktop', 'mobile'],
      related: ['sign-in-sync', 'biometric-unlock', 'goals-reset-idle'],
      body: [
        'Open **Settings → Privacy & Security** and choose **Session Timeout**: **Never** (the default), 15',
        'or 30 minutes, or 1, 2, 4 or 8 hours.',
        '',
        '## What happens',
        'When the window has seen no mouse, keyboard or scroll activity for that long, Versari signs you out',
        'and shows the sign-in screen. A song with changes and a title is saved first.',
        '',
        "Your songs stay in the account's data on this computer and come back when you sign in again.",
        '',
        '## Other sign-outs',
        'Your session also ends when its lifetime runs out, and **Log Out** at the bottom of the **Settings**',
        'dialog signs you out at once.',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'biometric-unlock',
      title: 'Biometric unlock',
      summary: 'Unlock the mobile app with a fingerprint or your face after the session locks.',
      keywords: ['biometric', 'fingerprint', 'face unlock', 'touch id', 'mobile', 'lock', 'unlock'],
      platforms: ['mobile'],
      related: ['session-timeout'],
      body: [
        '**Biometric Unlock** is a setting of Versari on phones: with it on, a fingerprint or face scan opens',
        'the app again after its session has locked, instead of the password.',
        '',
        'The phone must have a fingerprint or face set up. The setting is kept with your account; the desktop',
        'app does not use it.',
      ],
    }),
  ],
};
