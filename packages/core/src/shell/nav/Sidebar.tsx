import {
  Book,
  CircleQuestionMark,
  FolderOpen,
  Mic,
  Music,
  Settings,
  ShieldCheck,
  Upload,
  type LucideIcon,
} from 'lucide-react';

import { useOptionalHelp } from '../../help/HelpProvider';
import type { AppView, OptionalView } from './views';
import './nav.css';

export interface NavItemProps {
  icon: LucideIcon;
  label: string;
  active: boolean;
  onClick(): void;
}

export function NavItem({ icon: Icon, label, active, onClick }: NavItemProps) {
  return (
    <button
      type="button"
      className={active ? 'nav-item active' : 'nav-item'}
      aria-current={active ? 'page' : undefined}
      onClick={() => onClick()}
    >
      <Icon size={20} className="nav-icon" />
      <span className="nav-label">{label}</span>
    </button>
  );
}

const VIEW_ITEMS: readonly { view: OptionalView; label: string; icon: LucideIcon }[] = [
  { view: 'projects', label: 'Projects', icon: FolderOpen },
  { view: 'rhyme', label: 'Rhyme Dictionary', icon: Book },
  { view: 'recorder', label: 'Voice Recorder', icon: Mic },
  { view: 'timestamps', label: 'Timestamps', icon: ShieldCheck },
];

export interface SidebarProps {
  activeTab: AppView;
  onTabChange(view: AppView): void;
  onGoToYourSongs(): void;
  /** The views that are available; the others have no entry. "Your Songs" is always listed. */
  shownViews?: readonly OptionalView[];
  onImportFile?: () => void;
  /** Without it the entry opens the help centre of the surrounding help context, if there is one. */
  onOpenHelp?: () => void;
  onOpenSettings?: () => void;
}

/** The application mark: a note on the accent gradient. */
function AppMark() {
  return (
    <svg
      className="sidebar-mark"
      width={30}
      height={30}
      viewBox="0 0 30 30"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id="sidebar-mark-fill" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#9d4edd" />
          <stop offset="1" stopColor="#5a189a" />
        </linearGradient>
      </defs>
      <rect width="30" height="30" rx="8" fill="url(#sidebar-mark-fill)" />
      <path d="M12 20.5V9.5l9-2v10.5" fill="none" stroke="#fff" strokeWidth="2" strokeLinejoin="round" />
      <circle cx="10" cy="20.5" r="2.5" fill="#fff" />
      <circle cx="19" cy="18" r="2.5" fill="#fff" />
    </svg>
  );
}

export function Sidebar({
  activeTab,
  onTabChange,
  onGoToYourSongs,
  shownViews = [],
  onImportFile,
  onOpenHelp,
  onOpenSettings,
}: SidebarProps) {
  const help = useOptionalHelp();
  const openHelp = onOpenHelp ?? (help ? () => help.openHelp() : undefined);
  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <AppMark />
        <h1>Versari</h1>
      </div>
      <nav className="sidebar-nav">
        <NavItem icon={Music} label="Your Songs" active={activeTab === 'songs'} onClick={onGoToYourSongs} />
        {VIEW_ITEMS.filter((item) => shownViews.includes(item.view)).map((item) => (
          <NavItem
            key={item.view}
            icon={item.icon}
            label={item.label}
            active={activeTab === item.view}
            onClick={() => onTabChange(item.view)}
          />
        ))}
      </nav>
      <div className="sidebar-footer">
        {onImportFile && <NavItem icon={Upload} label="Import File" active={false} onClick={onImportFile} />}
        {openHelp && <NavItem icon={CircleQuestionMark} label="Help" active={false} onClick={openHelp} />}
        {onOpenSettings && (
          <NavItem icon={Settings} label="Settings" active={false} onClick={onOpenSettings} />
        )}
      </div>
    </aside>
  );
}
