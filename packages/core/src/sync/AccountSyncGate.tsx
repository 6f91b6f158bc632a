// Shows the application of one account only once its local data is prepared, and replaces it with a notice when
// the data goes away under the window. Hosts the account's sign-out.

import {
  Component,
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type Dispatch,
  type ReactNode,
  type SetStateAction,
} from 'react';

import { setSessionExpiredHandler, trpcClient } from '../api';
import { notify } from '../shell/toasts/notify';
import { START_DISK_FULL } from '../storage/diskFull';
import type { AdoptionClient } from './adoption';
import { AccountSyncProvider } from './AccountSyncProvider';
import {
  DATABASE_REBUILT,
  getAccountPreparation,
  type AccountPhase,
  type AccountPreparation,
  type CloseReason,
  type PreparationOptions,
} from './preparation';
import { signOutController, type SignOutController, type SignOutControllerOptions } from './sign-out';

export const SLOW_NOTICE_DELAY_MS = 15_000;

const SignOutContext = createContext<SignOutController | null>(null);

export function useAccountSignOut(): SignOutController {
  const controller = useContext(SignOutContext);
  if (!controller) throw new Error('useAccountSignOut must be used within an AccountSyncGate');
  return controller;
}

export interface AccountSyncGateProps {
  accountId: string;
  onSignedOut(): void;
  children?: ReactNode;
  /** The service client; the page's own unless a test gives another. */
  client?: AdoptionClient;
  /** Where the account's data lives and which locks it takes (tests). */
  preparationOptions?: PreparationOptions;
}

export function AccountSyncGate(props: AccountSyncGateProps) {
  return <Gate key={props.accountId} {...props} />;
}

/** Resolves once the render that includes an update has happened, with the phase as rendered then. */
export function usePhaseCommit(phase: AccountPhase, setPhase: Dispatch<SetStateAction<AccountPhase>>) {
  const phaseRef = useRef(phase);
  const mounted = useRef(false);
  const tickets = useRef(0);
  const waiters = useRef<{ ticket: number; resolve(phase: AccountPhase): void }[]>([]);
  const [renderedTicket, setRenderedTicket] = useState(0);

  useLayoutEffect(() => {
    phaseRef.current = phase;
    const due = waiters.current.filter((w) => w.ticket <= renderedTicket);
    waiters.current = waiters.current.filter((w) => w.ticket > renderedTicket);
    for (const waiter of due) waiter.resolve(phase);
  }, [phase, renderedTicket]);

  useLayoutEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const pending = waiters.current;
      waiters.current = [];
      for (const waiter of pending) waiter.resolve(phaseRef.current);
    };
  }, []);

  const commitPhase = useCallback(
    (updater: (phase: AccountPhase) => AccountPhase): Promise<AccountPhase> => {
      if (!mounted.current) return Promise.resolve(phaseRef.current);
      tickets.current += 1;
      const ticket = tickets.current;
      const promise = new Promise<AccountPhase>((resolve) => waiters.current.push({ ticket, resolve }));
      setPhase(updater);
      setRenderedTicket(ticket);
      return promise;
    },
    [setPhase],
  );
  return { phaseRef, commitPhase };
}

/** Said once, after the frame inside has mounted its toasts. */
function StartNotice({ text }: { text: string }) {
  useEffect(() => {
    notify('info', text);
  }, [text]);
  return null;
}

/** Once true, true for the life of the gate. */
function useSlowNotice(active: boolean): boolean {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    if (!active || slow) return undefined;
    const timer = setTimeout(() => setSlow(true), SLOW_NOTICE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [active, slow]);
  return slow;
}

/** The sign-out controller of one gate, and how the gate hands it the options of each render. */
function createGateController() {
  let options: SignOutControllerOptions | null = null;
  // Called only after the first render's layout effect has filled the options.
  const controller = signOutController(() => options!);
  return {
    controller,
    update: (next: SignOutControllerOptions) => {
      options = next;
    },
  };
}

const acceptsClosedElsewhere = (phase: AccountPhase) => phase.kind === 'preparing' || phase.kind === 'ready';

function Gate({ accountId, onSignedOut, children, client, preparationOptions }: AccountSyncGateProps) {
  const [phase, setPhase] = useState<AccountPhase>({ kind: 'preparing' });
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  if (failure) throw failure.error;
  const { phaseRef, commitPhase } = usePhaseCommit(phase, setPhase);
  const preparationRef = useRef<AccountPreparation | null>(null);
  const latest = useRef({ client: client ?? (trpcClient as unknown as AdoptionClient), preparationOptions });
  const [{ controller, update }] = useState(createGateController);
  useLayoutEffect(() => {
    latest.current = { client: client ?? (trpcClient as unknown as AdoptionClient), preparationOptions };
    update({
      phaseRef,
      preparationRef,
      commitPhase,
      onSignedOut,
      ...(preparationOptions?.locks !== undefined ? { locks: preparationOptions.locks } : {}),
    });
  });

  const moveClosedElsewhere = useCallback((reason: CloseReason) => {
    setPhase((current) => (acceptsClosedElsewhere(current) ? { kind: 'closed-elsewhere', reason } : current));
  }, []);

  useEffect(() => {
    const current = phaseRef.current;
    const open = preparationRef.current !== null && !preparationRef.current.isClosed();
    if (!(current.kind === 'preparing' || (current.kind === 'ready' && open))) return undefined;
    let live = true;
    const preparation = getAccountPreparation(
      accountId,
      latest.current.client,
      latest.current.preparationOptions,
    );
    preparationRef.current = preparation;
    const unsubscribe = preparation.retain((reason) => {
      if (live) moveClosedElsewhere(reason);
    });
    preparation.prepared.then(
      (prepared) => {
        if (!live) return;
        setPhase((now) =>
          now.kind !== 'preparing'
            ? now
            : prepared.sessionChanged
              ? { kind: 'session-changed' }
              : {
                  kind: 'ready',
                  account: prepared.account,
                  ...(prepared.rebuilt ? { rebuilt: true } : {}),
                  ...(prepared.diskFull ? { diskFull: true } : {}),
                },
        );
      },
      (error: unknown) => {
        if (live) setFailure({ error });
      },
    );
    return () => {
      live = false;
      unsubscribe();
      preparation.release();
    };
  }, [accountId, moveClosedElsewhere, phaseRef]);

  useEffect(() => {
    if (phase.kind === 'session-changed' || phase.kind === 'closed-elsewhere')
      void preparationRef.current?.close();
  }, [phase.kind]);

  useEffect(() => {
    setSessionExpiredHandler(() => void controller.signOut({ sessionEnded: true }));
    return () => setSessionExpiredHandler(null);
  }, [controller]);

  const slow = useSlowNotice(phase.kind === 'preparing');

  let content: ReactNode;
  switch (phase.kind) {
    case 'ready':
      content = (
        <DatabaseClosedBoundary
          onDatabaseClosed={() =>
            moveClosedElsewhere(preparationRef.current?.closedElsewhereReason() ?? 'unknown')
          }
        >
          <AccountSyncProvider account={phase.account}>{children}</AccountSyncProvider>
          {phase.rebuilt && <StartNotice text={DATABASE_REBUILT} />}
          {phase.diskFull && <StartNotice text={START_DISK_FULL} />}
        </DatabaseClosedBoundary>
      );
      break;
    case 'session-changed':
      content = <Notice {...NOTICES['session-changed']} onAction={onSignedOut} />;
      break;
    case 'closed-elsewhere':
      content = <Notice {...NOTICES[phase.reason]} onAction={() => window.location.reload()} />;
      break;
    case 'signing-out':
      content = <Status>Signing out…</Status>;
      break;
    default:
      content = slow ? (
        <Screen>
          <div role="status" aria-live="polite" style={column}>
            <h1 style={heading}>Still loading</h1>
            <p style={message}>This is taking longer than usual.</p>
            <button type="button" style={button} onClick={() => window.location.reload()}>
              Reload
            </button>
          </div>
        </Screen>
      ) : (
        <Status>Loading…</Status>
      );
  }
  return <SignOutContext.Provider value={controller}>{content}</SignOutContext.Provider>;
}

const NOTICES: Record<'session-changed' | CloseReason, { title: string; text: string; action: string }> = {
  'session-changed': {
    title: 'Sign in again',
    text: 'This sign-in belongs to a different account than the one this window opened.',
    action: 'Sign in again',
  },
  deleted: {
    title: 'Local data cleared',
    text: "This account's local data was cleared by another Versari window.",
    action: 'Reload',
  },
  upgraded: {
    title: 'Versari was updated',
    text: 'Another Versari window is running a newer version.',
    action: 'Reload',
  },
  unknown: {
    title: 'Local data unavailable',
    text: "Versari can no longer open this account's local data.",
    action: 'Reload',
  },
};

const screen: CSSProperties = {
  minHeight: '100vh',
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 24,
  textAlign: 'center',
  background: '#0a0e27',
  color: '#ffffff',
  fontFamily: '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif',
  boxSizing: 'border-box',
};
const column: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  gap: 16,
  color: 'inherit',
};
const heading: CSSProperties = { margin: 0, fontSize: 20, fontWeight: 600 };
const message: CSSProperties = { margin: 0, fontSize: 15, lineHeight: 1.6 };
const button: CSSProperties = {
  padding: '8px 18px',
  border: 'none',
  borderRadius: 6,
  background: '#9d4edd',
  color: '#ffffff',
  fontSize: 14,
  cursor: 'pointer',
};

function Screen({ children }: { children: ReactNode }) {
  return <main style={{ ...screen, height: '100vh' }}>{children}</main>;
}

function Status({ children }: { children: ReactNode }) {
  return (
    <Screen>
      <div role="status" aria-live="polite" style={column}>
        <p style={message}>{children}</p>
      </div>
    </Screen>
  );
}

function Notice({
  title,
  text,
  action,
  onAction,
}: {
  title: string;
  text: string;
  action: string;
  onAction(): void;
}) {
  const ref = useRef<HTMLButtonElement | null>(null);
  useEffect(() => ref.current?.focus(), []);
  return (
    <Screen>
      <div role="alert" style={column}>
        <h1 style={heading}>{title}</h1>
        <p style={message}>{text}</p>
        <button ref={ref} type="button" style={button} onClick={onAction}>
          {action}
        </button>
      </div>
    </Screen>
  );
}

/** A closed database under the application becomes the notice instead of a crash; anything else goes on up. */
export class DatabaseClosedBoundary extends Component<
  { onDatabaseClosed(): void; children?: ReactNode },
  { error: unknown; caught: boolean }
> {
  override state = { error: null as unknown, caught: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, caught: true };
  }

  override componentDidCatch(error: unknown): void {
    if (isDatabaseClosedError(error)) this.props.onDatabaseClosed();
  }

  override render(): ReactNode {
    if (!this.state.caught) return this.props.children;
    if (isDatabaseClosedError(this.state.error)) return null;
    throw this.state.error;
  }
}

function isDatabaseClosedError(error: unknown): boolean {
  return error instanceof Error && error.name === 'DatabaseClosedError';
}
