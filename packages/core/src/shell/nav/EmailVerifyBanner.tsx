import { MailWarning, X } from 'lucide-react';
import { useState } from 'react';
import { z } from 'zod';

import { trpc } from '../../api';
import { emailVerifyBannerDismissedKey } from '../../storage/accountScope';
import './nav.css';

export interface EmailVerifyBannerProps {
  accountId: string;
}

// Only an explicit false asks: a profile without the field shows nothing.
const unverifiedProfile = z.object({ emailVerified: z.literal(false) });

function readDismissed(accountId: string): boolean {
  try {
    return sessionStorage.getItem(emailVerifyBannerDismissedKey(accountId)) === '1';
  } catch {
    return false;
  }
}

function writeDismissed(accountId: string): void {
  try {
    sessionStorage.setItem(emailVerifyBannerDismissedKey(accountId), '1');
  } catch {
    // Without session storage the banner is hidden until the page reloads.
  }
}

/** Asks an account whose address is unconfirmed to confirm it; renders nothing otherwise. */
export function EmailVerifyBanner({ accountId }: EmailVerifyBannerProps) {
  const [dismissed, setDismissed] = useState(() => readDismissed(accountId));
  const [sent, setSent] = useState(false);
  const profile = trpc.user.getProfile.useQuery(undefined, { enabled: !dismissed });
  const resend = trpc.auth.requestEmailVerification.useMutation({ onSuccess: () => setSent(true) });

  if (dismissed || !unverifiedProfile.safeParse(profile.data).success) return null;

  return (
    <div className="email-verify-banner" role="status">
      <MailWarning size={18} className="email-verify-banner-icon" />
      <span className="email-verify-banner-text">
        {sent
          ? 'Verification email sent — check your inbox (and spam).'
          : 'Please verify your email address to secure your account.'}
      </span>
      {!sent && (
        <button
          type="button"
          className="email-verify-banner-resend"
          disabled={resend.isPending}
          // A failed request is silent: the button stays for another try.
          onClick={() => resend.mutate()}
        >
          {resend.isPending ? 'Sending…' : 'Resend'}
        </button>
      )}
      <button
        type="button"
        className="email-verify-banner-dismiss"
        aria-label="Dismiss"
        onClick={() => {
          setDismissed(true);
          writeDismissed(accountId);
        }}
      >
        <X size={16} />
      </button>
    </div>
  );
}
