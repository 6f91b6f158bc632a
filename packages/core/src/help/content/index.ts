// The help centre's compiled-in content: every category in order and their articles, concatenated.
import type { HelpContent } from '../types';
import { gettingStarted } from './getting-started';
import { editor } from './editor';
import { projects } from './projects';
import { lexiloom } from './lexiloom';
import { ai } from './ai';
import { recording } from './recording';
import { metronome } from './metronome';
import { versions } from './versions';
import { goals } from './goals';
import { skins } from './skins';
import { sync } from './sync';
import { notifications } from './notifications';
import { privacy } from './privacy';
import { accessibility } from './accessibility';
import { account } from './account';
import { troubleshooting } from './troubleshooting';

const PARTS = [
  gettingStarted,
  editor,
  projects,
  lexiloom,
  ai,
  recording,
  metronome,
  versions,
  goals,
  skins,
  sync,
  notifications,
  privacy,
  accessibility,
  account,
  troubleshooting,
];

const categories = PARTS.map((part) => part.category).sort((a, b) => a.order - b.order);
const byCategory = new Map(PARTS.map((part) => [part.category.id, part.articles]));

export const HELP_CONTENT: HelpContent = {
  categories,
  articles: categories.flatMap((category) => byCategory.get(category.id) ?? []),
};
