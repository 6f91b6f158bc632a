// The lemmas an inflected word comes from, found as WordNet's own morphology finds them: its lists of irregular
// forms first, then its suffix rules for each part of speech, each candidate kept only where WordNet holds it in
// that part of speech. The WordNet files the service reads come without the lists of irregular forms, so the
// irregular forms of everyday English words are written out here.
import { baseForms as detached } from './common.js';
import type { WordNet, WordNetPos } from './wordnet.js';

/** `form,form:lemma` groups, space apart: the irregular verbs' past forms and participles. */
const IRREGULAR_VERBS =
  'arose,arisen:arise awoke,awoken:awake was,were,been,am,is,are:be bore,born,borne:bear beat,beaten:beat ' +
  'became:become began,begun:begin bent:bend bet:bet bound:bind bit,bitten:bite bled:bleed blew,blown:blow ' +
  'broke,broken:break bred:breed brought:bring built:build burnt:burn burst:burst bought:buy caught:catch ' +
  'chose,chosen:choose clung:cling came:come cost:cost crept:creep cut:cut dealt:deal dug:dig dove:dive ' +
  'did,done,does:do drew,drawn:draw dreamt:dream drank,drunk:drink drove,driven:drive dwelt:dwell ' +
  'ate,eaten:eat fell,fallen:fall fed:feed felt:feel fought:fight found:find fled:flee flung:fling ' +
  'flew,flown:fly forbade,forbidden:forbid forgot,forgotten:forget forgave,forgiven:forgive ' +
  'froze,frozen:freeze got,gotten:get gave,given:give went,gone,goes:go ground:grind grew,grown:grow ' +
  'hung:hang had,has:have heard:hear hid,hidden:hide hit:hit held:hold hurt:hurt kept:keep knelt:kneel ' +
  'knew,known:know laid:lay led:lead leant:lean leapt:leap learnt:learn left:leave lent:lend let:let ' +
  'lay,lain:lie lit:light lost:lose made:make meant:mean met:meet paid:pay proved,proven:prove put:put ' +
  'quit:quit read:read rode,ridden:ride rang,rung:ring rose,risen:rise ran:run said:say saw,seen:see ' +
  'sought:seek sold:sell sent:send set:set shook,shaken:shake shed:shed shone:shine shot:shoot ' +
  'showed,shown:show shrank,shrunk:shrink shut:shut sang,sung:sing sank,sunk:sink sat:sit slept:sleep ' +
  'slid:slide slung:sling smelt:smell spoke,spoken:speak sped:speed spent:spend spilt:spill spun:spin ' +
  'spat:spit split:split spoilt:spoil spread:spread sprang,sprung:spring stood:stand stole,stolen:steal ' +
  'stuck:stick stung:sting stank,stunk:stink strode,stridden:stride struck,stricken:strike strung:string ' +
  'strove,striven:strive swore,sworn:swear swept:sweep swelled,swollen:swell swam,swum:swim swung:swing ' +
  'took,taken:take taught:teach tore,torn:tear told:tell thought:think threw,thrown:throw thrust:thrust ' +
  'trod,trodden:tread understood:understand woke,woken:wake wore,worn:wear wove,woven:weave wept:weep ' +
  'won:win wound:wind withdrew,withdrawn:withdraw wrung:wring wrote,written:write ' +
  'dying:die lying:lie tying:tie';

/** The irregular plurals of nouns. */
const IRREGULAR_NOUNS =
  'men:man women:woman children:child feet:foot teeth:tooth geese:goose mice:mouse lice:louse oxen:ox ' +
  'people:person lives:life wives:wife knives:knife leaves:leaf loaves:loaf halves:half selves:self ' +
  'shelves:shelf thieves:thief wolves:wolf calves:calf elves:elf hooves:hoof scarves:scarf wharves:wharf ' +
  'dice:die heroes:hero echoes:echo potatoes:potato tomatoes:tomato';

/** The irregular comparatives and superlatives of adjectives. */
const IRREGULAR_ADJECTIVES =
  'better,best:good worse,worst:bad further,furthest,farther,farthest:far elder,eldest:old ' +
  'less,least:little more,most:much';

function exceptions(groups: string): Map<string, string[]> {
  const lemmas = new Map<string, string[]>();
  for (const group of groups.split(' ')) {
    const [forms = '', lemma = ''] = group.split(':');
    for (const form of forms.split(',')) lemmas.set(form, [...(lemmas.get(form) ?? []), lemma]);
  }
  return lemmas;
}

const EXCEPTIONS: readonly (readonly [WordNetPos, Map<string, string[]>])[] = [
  ['n', exceptions(IRREGULAR_NOUNS)],
  ['v', exceptions(IRREGULAR_VERBS)],
  ['a', exceptions(IRREGULAR_ADJECTIVES)],
];

export interface BaseForm {
  lemma: string;
  /** the part of speech the word is an inflection in */
  pos: WordNetPos;
}

/**
 * The lemmas WordNet holds that the word is an inflection of, irregular forms first, without the word itself
 * ("loved": love as a verb; "tears": tear as a noun and a verb; "broken": break as a verb).
 */
export function lemmasOf(wordnet: WordNet, word: string): BaseForm[] {
  const candidates: BaseForm[] = [];
  for (const [pos, lemmas] of EXCEPTIONS) {
    for (const lemma of lemmas.get(word) ?? []) candidates.push({ lemma, pos });
  }
  candidates.push(...detached(word));
  const found: BaseForm[] = [];
  for (const candidate of candidates) {
    if (candidate.lemma === word) continue;
    if (found.some((f) => f.lemma === candidate.lemma && f.pos === candidate.pos)) continue;
    if (wordnet.entries(candidate.lemma).some((entry) => entry.pos === candidate.pos)) found.push(candidate);
  }
  return found;
}
