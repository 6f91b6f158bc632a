// The privacy policy and the terms of service, compiled into the page. They describe what this build does: a
// change to what is stored or sent elsewhere changes these texts with it.

import { feedbackEmail } from './feedback';

export type LegalBlock = { type: 'paragraph'; text: string } | { type: 'list'; items: string[] };

export interface LegalSection {
  /** kebab-case, unique within its document */
  id: string;
  heading: string;
  body: LegalBlock[];
}

export interface LegalDocument {
  id: 'privacy' | 'terms';
  title: string;
  /** the day it applies from, YYYY-MM-DD; the page shows it in the user's locale */
  effectiveDate: string;
  intro: string;
  sections: LegalSection[];
}

const p = (text: string): LegalBlock => ({ type: 'paragraph', text });
const list = (...items: string[]): LegalBlock => ({ type: 'list', items });

const contact = feedbackEmail();

const privacy: LegalDocument = {
  id: 'privacy',
  title: 'Privacy Policy',
  effectiveDate: '2026-12-16',
  intro:
    'This policy explains what the Versari desktop application and the Versari service keep about you, where ' +
    'it is kept, who else receives any of it and when, and how you can take it with you or delete it.',
  sections: [
    {
      id: 'introduction',
      heading: 'Introduction',
      body: [
        p(
          'Versari is a songwriting assistant made by the Versari team. It keeps your songs on your device first ' +
            'and synchronises them with your Versari account so that you can write on more than one device. ' +
            'We collect only what the application needs to do that, and we do not sell your information.',
        ),
      ],
    },
    {
      id: 'information-we-collect',
      heading: 'Information We Collect',
      body: [
        p(
          'Account information: the email address you register with and a salted hash of your password (the ' +
            'password itself is never stored), whether your address is verified, and the sign-in sessions of your ' +
            'devices. If you sign in through Google or Facebook, we receive the email address that provider gives us.',
        ),
        p(
          'Your songs: the title, lyrics, tempo, key, genre and metronome settings of each song, when it was ' +
            'created and changed, and the earlier versions of its lyrics that make up its version history.',
        ),
        p(
          'Projects and the trash: the names, descriptions and covers of your projects, which songs belong to ' +
            'them, and the songs and projects you deleted until they leave the trash.',
        ),
        p(
          'Preferences: your settings, so that they follow you to your other devices. Voice notes and speech ' +
            'models are not sent to the service: they stay on the device that made or downloaded them unless you ' +
            'export them or include voice notes in a backup.',
        ),
        p(
          'Backups: when you back up songs, the service keeps copies of them with the name of the storage you ' +
            'chose and the folder you gave, up to the number of backups your settings keep.',
        ),
        p(
          'Feedback: when you send feedback, its category, your message, the reply address you chose to give, ' +
            'and a short diagnostics block (the platform, the application version, the help article you were ' +
            'reading, the page you were on and your language setting). Feedback sent by email carries the same ' +
            'diagnostics, written out in the message.',
        ),
        p(
          'Technical information: every request to the service names the application version, platform and ' +
            'distribution channel, and the service sees the network address it comes from. Addresses are used ' +
            'to limit repeated failed sign-ins and are not kept with your songs.',
        ),
      ],
    },
    {
      id: 'how-your-content-is-processed',
      heading: 'How Your Content Is Processed (Local-First)',
      body: [
        p(
          'Your songs are saved in a database inside the application on your device before anything is sent. ' +
            'Changes are then sent to the service in the background, and changes made on your other devices are ' +
            'fetched from it. Unsent changes stay on the device until the service can be reached.',
        ),
        p(
          'Dictation and speech recognition run on your device with a model stored in the application\u2019s ' +
            'data folder: the sound of your voice is not sent to the service or to anyone else.',
        ),
        p(
          'Text in the images and scanned pages you import is recognised on your device; an image leaves it ' +
            'only when you choose AI transcription for it.',
        ),
      ],
    },
    {
      id: 'third-party-services',
      heading: 'Third-Party Services',
      body: [
        p(
          'Some features talk to other companies\u2019 services. Each is used only when you use that feature, and ' +
            'receives only what the feature needs:',
        ),
        list(
          'Dropbox: when you connect it for backups, the application reaches your Dropbox directly to manage ' +
            'its backup folder; Dropbox receives your authorisation and the files written there.',
          'Microsoft OneDrive: the same, through Microsoft Graph, when you connect OneDrive for backups.',
          'Google Drive: the same, through the Google Drive API, when you connect Google Drive for backups.',
          'Sign in with Google: when you choose it, Google confirms who you are to the service and tells it ' +
            'your email address.',
          'Sign in with Facebook: when you choose it, Facebook confirms who you are to the service and tells ' +
            'it your email address.',
          'The AI endpoint: when the service you use offers AI Assist, \u201cEnable AI Assist\u201d is on and you ' +
            'use an AI feature, what that feature works on is sent to the AI provider that service uses: the ' +
            'lyrics and song details of a suggestion, section, song, feedback or chat, the word of AI rhymes and ' +
            'metaphors, and an image you import when you choose AI transcription for it. With \u201cEnable AI ' +
            'Assist\u201d off nothing is sent to it.',
          'The model repository: when you download a speech model, it is fetched from a public model ' +
            'repository, which sees your network address and which model you asked for.',
          'The update endpoint: the application asks it for new versions, sending its version, platform and ' +
            'architecture; it sees your network address.',
        ),
      ],
    },
    {
      id: 'how-we-use-information',
      heading: 'How We Use Your Information',
      body: [
        list(
          'To keep your songs, projects, versions and settings and synchronise them across your devices.',
          'To sign you in and keep your account secure.',
          'To send the emails you ask for, such as address verification and password resets.',
          'To answer your feedback and fix the problems it reports.',
          'To keep the service working, for example by refusing application versions it no longer supports.',
        ),
        p(
          'We do not use your songs to train models, we do not show advertising, and we do not sell your information.',
        ),
      ],
    },
    {
      id: 'data-storage-and-retention',
      heading: 'Data Storage and Retention',
      body: [
        p(
          'The service keeps your information for as long as you have an account. Deleted songs and projects ' +
            'stay in the trash for the period your settings choose and are then removed; backups beyond the ' +
            'number your settings keep are removed when a new one is made; sign-in sessions end when they expire.',
        ),
        p(
          'On your device, the application keeps its data in its own data folder and browser storage, separated ' +
            'by account. Signing out can remove an account\u2019s local data from that device.',
        ),
      ],
    },
    {
      id: 'your-rights-and-choices',
      heading: 'Your Rights and Choices',
      body: [
        list(
          'Access and portability: export your account\u2019s data (profile, songs, versions and projects) as a ' +
            'file from the settings.',
          'Correction: change your songs, projects and settings at any time; the changes reach the service.',
          'Deletion: delete songs and projects, or your whole account as described below.',
        ),
        p(
          'You choose which optional features to use: backups to a storage provider, sign-in through another ' +
            'provider, AI suggestions and speech model downloads send nothing until you use them.',
        ),
      ],
    },
    {
      id: 'deleting-your-account',
      heading: 'Deleting Your Account',
      body: [
        p('You can delete your account from the settings. When you do, the service deletes at once:'),
        list(
          'your account, its email address and password hash, and every sign-in session;',
          'your songs, their version history and the trash;',
          'your projects, your preferences and your backups kept by the service;',
          'the feedback you sent.',
        ),
        p('An account with a password asks for it before it is deleted.'),
        p(
          'Copies outside the service are yours to remove: files a storage provider holds for you, songs you ' +
            'exported, and the data the application keeps on each of your devices until you sign out there.',
        ),
        p(
          'Replies we sent to your feedback remain in your mailbox, and messages you sent us by email remain in ' +
            'ours until we delete them; ask us and we will.',
        ),
        p('Deletion cannot be undone. Export your data first if you may want it later.'),
      ],
    },
    {
      id: 'childrens-privacy',
      heading: "Children's Privacy",
      body: [
        p(
          'Versari is not directed at children under 13, and we do not knowingly keep information about them. ' +
            'If you believe a child has given us information, contact us and we will delete it.',
        ),
      ],
    },
    {
      id: 'changes',
      heading: 'Changes to This Policy',
      body: [
        p(
          'When this policy changes, the new version comes with an update of the application, with a new ' +
            'effective date at its top.',
        ),
      ],
    },
    {
      id: 'contact',
      heading: 'Contact Us',
      body: [p(`Questions about this policy or your information: write to the Versari team at ${contact}.`)],
    },
  ],
};

const terms: LegalDocument = {
  id: 'terms',
  title: 'Terms of Service',
  effectiveDate: '2026-10-02',
  intro:
    'These terms govern your use of the Versari desktop application and the Versari service, provided by the ' +
    'Versari team. Please read them together with the Privacy Policy.',
  sections: [
    {
      id: 'acceptance',
      heading: 'Acceptance of Terms',
      body: [
        p(
          'By creating an account or using Versari you agree to these terms. If you do not agree, do not use Versari.',
        ),
      ],
    },
    {
      id: 'the-service',
      heading: 'The Service',
      body: [
        p(
          'Versari offers a lyrics editor, word tools, a metronome, voice notes, dictation, import and export, ' +
            'and the synchronisation of your songs with your account. Features may change as the application is ' +
            'updated, and some need a connection to the service.',
        ),
      ],
    },
    {
      id: 'accounts',
      heading: 'Your Account',
      body: [
        p(
          'You need an account to use Versari. Give a real email address and keep your password to yourself.',
        ),
        p(
          'You are responsible for what happens under your account. Tell us at once if you think someone else ' +
            'has used it.',
        ),
      ],
    },
    {
      id: 'your-content-and-ownership',
      heading: 'Your Content and Ownership',
      body: [
        p(
          'Your songs, lyrics, projects and recordings are yours. We claim no ownership of anything you write.',
        ),
        p(
          'You allow us to store, copy and transmit your content only as far as needed to keep it, synchronise it ' +
            'between your devices, back it up where you ask and carry out the features you use.',
        ),
      ],
    },
    {
      id: 'acceptable-use',
      heading: 'Acceptable Use',
      body: [
        p('When you use Versari you agree not to:'),
        list(
          'break the law or infringe anyone else\u2019s rights, including their copyright;',
          'try to reach accounts or data that are not yours;',
          'disrupt, overload or probe the service, or get around its limits;',
          'use the service to send spam or harmful code.',
        ),
      ],
    },
    {
      id: 'intellectual-property',
      heading: 'Our Intellectual Property',
      body: [
        p(
          'The application and the service belong to the Versari team, except the third-party libraries and ' +
            'data sets listed under Licenses, which come under their own licences.',
        ),
      ],
    },
    {
      id: 'disclaimers',
      heading: 'Disclaimers',
      body: [
        p(
          'Versari is provided as it is. Rhymes, word suggestions, transcriptions and AI suggestions can be ' +
            'wrong; check them before you rely on them. Keep your own copies of work that matters to you.',
        ),
      ],
    },
    {
      id: 'limitation-of-liability',
      heading: 'Limitation of Liability',
      body: [
        p(
          'As far as the law allows, the Versari team is not liable for indirect or consequential losses, or for ' +
            'lost content that a backup or export would have kept.',
        ),
      ],
    },
    {
      id: 'termination',
      heading: 'Termination',
      body: [
        p(
          'You can stop using Versari and delete your account at any time. We may suspend an account that ' +
            'breaks these terms; you can still ask us for an export of your content.',
        ),
      ],
    },
    {
      id: 'changes',
      heading: 'Changes to These Terms',
      body: [
        p(
          'When these terms change, the new version comes with an update of the application, with a new ' +
            'effective date at its top. Using Versari after that means you accept them.',
        ),
      ],
    },
    {
      id: 'governing-law',
      heading: 'Governing Law',
      body: [
        p(
          'These terms are governed by the law of the place where the Versari team is established, without ' +
            'taking away the protection the law of your own country gives you as a consumer.',
        ),
      ],
    },
    {
      id: 'contact',
      heading: 'Contact Us',
      body: [p(`Questions about these terms: write to the Versari team at ${contact}.`)],
    },
  ],
};

export const LEGAL_DOCUMENTS: readonly LegalDocument[] = [privacy, terms];
