import { MailWarning, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { z } from 'zod';

import { trpc } from '../../api';
import { emailVerifyBannerDismissedKey } from '../../storage/accountScope';
import './nav.css';

export interface EmailVerifyBannerProps {
  accountId: string;
  /** "row" above the view; "overlay" floats over it, for a banner that may come after the view has shown. */
  placement?: BannerPlacement;
}

export type BannerPlacement = 'row' | 'overlay';

/** How long the view waits for the profile, which decides whether the banner takes a row above it. */
export const PROFILE_WAIT_MS = 1000;

/**
 * Whether the view below the banner may show, and where the banner goes. The view waits for the profile (at
 * most `PROFILE_WAIT_MS`), so a banner never pushes down what is already on screen: a profile known in time gives
 * the banner its row from the first paint; a later one can only bring a banner that floats over the view.
 */
export function useBannerPlacement(): { viewReady: boolean; placement: BannerPlacement } {
  const profile = trpc.user.getProfile.useQuery();
  const settled = !profile.isPending;
  const [late, setLate] = useState(false);
  const [decided, setDecided] = useState<BannerPlacement | null>(null);
  useEffect(() => {
    if (settled || late) return undefined;
    const timer = setTimeout(() => setLate(true), PROFILE_WAIT_MS);
    return () => clearTimeout(timer);
  }, [settled, late]);
  if (decided === null && (settled || late)) {
    const placement = settled ? 'row' : 'overlay';
    setDecided(placement);
    return { viewReady: true, placement };
  }
  return { viewReady: decided !== null, placement: decided ?? 'row' };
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
export function EmailVerifyBanner({ accountId, placement = 'row' }: EmailVerifyBannerProps) {
  const [dismissed, setDismissed] = useState(() => readDismissed(accountId));
  const [sent, setSent] = useState(false);
  const profile = trpc.user.getProfile.useQuery(undefined, { enabled: !dismissed });
  const resend = trpc.auth.requestEmailVerification.useMutation({ onSuccess: () => setSent(true) });
  const shown = !dismissed && unverifiedProfile.safeParse(profile.data).success;

  // The link is opened in the browser, away from this window: coming back is when the account may be verified.
  const { refetch } = profile;
  useEffect(() => {
    if (!shown) return undefined;
    const recheck = () => {
      if (document.visibilityState !== 'hidden') void refetch();
    };
    window.addEventListener('focus', recheck);
    document.addEventListener('visibilitychange', recheck);
    return () => {
      window.removeEventListener('focus', recheck);
      document.removeEventListener('visibilitychange', recheck);
    };
  }, [shown, refetch]);

  if (!shown) return null;

  return (
    <div
      className={
        placement === 'overlay' ? 'email-verify-banner email-verify-banner--overlay' : 'email-verify-banner'
      }
      role="status"
    >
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
