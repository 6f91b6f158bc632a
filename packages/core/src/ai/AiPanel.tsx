// The right-hand panel's AI tab: five tools that ask the service for writing help on the open song. A failure
// shows nothing new in the panel (earlier results stay) and tells the service's reason in a toast. A result opens
// its tool's box, so it shows where the button was pressed; one that arrives while the tab is hidden says so.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { parseProcedureResult, serviceErrorCode, trpc } from '../api';
import { renumberSectionLabels } from '../editor/sections';
import { usePreferences } from '../prefs';
import { notify } from '../shell/toasts/notify';
import {
  AI_OFF_TEXT,
  AI_SECTION_TYPES,
  AI_TONES,
  type AiSectionType,
  type AiSongMetadata,
  type AiTool,
  type ChatMessage,
} from './ai-constants';
import { renderAiMarkdown } from './ai-markdown';
import { chatRequest, feedbackRequest, sectionRequest, songRequest, suggestLineRequest } from './ai-requests';
import { AiResultBlock } from './AiResultBlock';
import './ai-panel.css';

/** "transcript" follows dictation's spacing; "block" puts the text on lines of its own. */
export type AiInsertMode = 'transcript' | 'block';

export interface AiPanelProps {
  currentLyrics?: string;
  songMetadata?: AiSongMetadata;
  onInsertText?: (text: string, mode: AiInsertMode) => void;
}

/** Where each tool's answer waits, for the toast when it arrives while the tab is not on show. */
const READY_TEXT: Readonly<Record<AiTool, string>> = {
  suggest: 'Line suggestions are ready in the AI tab.',
  section: 'The generated section is ready in the AI tab.',
  song: 'The generated song is ready in the AI tab.',
  feedback: 'Feedback is ready in the AI tab.',
  chat: 'A chat reply is ready in the AI tab.',
};

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

function ToolBox({
  title,
  open,
  onToggle,
  actions,
  children,
}: {
  title: string;
  open: boolean;
  onToggle(): void;
  actions: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="ai-box">
      <div className="ai-box__header">
        <button type="button" className="ai-box__title" aria-expanded={open} onClick={onToggle}>
          {title}
        </button>
        <div className="ai-box__actions">{actions}</div>
        <span className="ai-box__chevron" aria-hidden="true">
          {open ? '▲' : '▼'}
        </span>
      </div>
      {open && children !== undefined && <div className="ai-box__body">{children}</div>}
    </section>
  );
}

export function AiPanel({ currentLyrics = '', songMetadata = {}, onInsertText }: AiPanelProps) {
  const { preferences } = usePreferences();
  const ai = preferences.ai;
  const language = ai.preferredLanguage;
  const [tone, setTone] = useState<string>(
    (AI_TONES as readonly string[]).includes(ai.preferredTone) ? ai.preferredTone : 'natural',
  );
  const [openBoxes, setOpenBoxes] = useState<ReadonlySet<AiTool>>(() => new Set<AiTool>(['suggest']));
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [sectionType, setSectionType] = useState<AiSectionType>('verse');
  const [section, setSection] = useState<string | null>(null);
  const [song, setSong] = useState<string | null>(null);
  const [feedback, setFeedback] = useState<string | null>(null);
  const [transcript, setTranscript] = useState<ChatMessage[]>([]);
  const [chatInput, setChatInput] = useState('');
  const [songInputs, setSongInputs] = useState({
    genre: songMetadata.genre ?? '',
    mood: '',
    theme: '',
    style: '',
  });
  const chatEnd = useRef<HTMLDivElement>(null);
  const root = useRef<HTMLDivElement>(null);

  const suggest = trpc.ai.suggestLine.useMutation();
  const generateSection = trpc.ai.generateSection.useMutation();
  const generateSong = trpc.ai.generateSong.useMutation();
  const giveFeedback = trpc.ai.feedback.useMutation();
  const chat = trpc.ai.chat.useMutation();
  // One request per tool at a time, so each answer belongs to the one request of its tool. The ref is read
  // before React re-renders, so a second Enter in the same moment is refused too; the state draws the buttons.
  const running = useRef(new Set<AiTool>());
  const [busyTools, setBusyTools] = useState<ReadonlySet<AiTool>>(() => new Set());
  const mark = (tool: AiTool, on: boolean) => {
    if (on) running.current.add(tool);
    else running.current.delete(tool);
    setBusyTools(new Set(running.current));
  };

  useEffect(() => {
    const end = chatEnd.current;
    if (end && transcript.length > 0 && 'scrollIntoView' in end) end.scrollIntoView({ behavior: 'smooth' });
  }, [transcript]);

  /** Runs one tool; a failure leaves every result as it was and tells why, except a session that ended. */
  async function run(tool: AiTool, call: () => Promise<void>) {
    if (!ai.enabled || running.current.has(tool)) return;
    mark(tool, true);
    try {
      await call();
    } catch (error) {
      // The service client signs out on UNAUTHORIZED; there is nothing to tell here then.
      if (serviceErrorCode(error) !== 'UNAUTHORIZED')
        notify('info', error instanceof Error && error.message ? error.message : 'The AI request failed.');
    } finally {
      mark(tool, false);
    }
  }

  /** Opens the tool's box for its answer, and tells where it is when the panel cannot be seen. */
  const arrived = (tool: AiTool) => {
    setOpenBoxes((boxes) => (boxes.has(tool) ? boxes : new Set(boxes).add(tool)));
    // A panel the page does not draw (its tab not chosen, the tools folded away) has no layout box; one that has
    // gone altogether has nothing to point at.
    const element = root.current;
    if (element && element.getClientRects().length === 0) notify('info', READY_TEXT[tool]);
  };

  const busy = (tool: AiTool) => busyTools.has(tool);
  const label = (tool: AiTool, text: string) => (busy(tool) ? '…' : text);
  const toggle = (tool: AiTool) =>
    setOpenBoxes((boxes) => {
      const next = new Set(boxes);
      if (next.has(tool)) next.delete(tool);
      else next.add(tool);
      return next;
    });

  const onSuggest = () =>
    run('suggest', async () => {
      const answer = await suggest.mutateAsync(
        suggestLineRequest(currentLyrics, songMetadata, tone, language),
      );
      setSuggestions(parseProcedureResult('ai.suggestLine', answer).suggestions);
      arrived('suggest');
    });
  const onSection = () =>
    run('section', async () => {
      const answer = await generateSection.mutateAsync(
        sectionRequest(sectionType, currentLyrics, songMetadata, tone, language),
      );
      setSection(parseProcedureResult('ai.generateSection', answer).section);
      arrived('section');
    });
  const onSong = () =>
    run('song', async () => {
      const answer = await generateSong.mutateAsync(songRequest(songInputs, songMetadata, language));
      setSong(parseProcedureResult('ai.generateSong', answer).song);
      arrived('song');
    });
  const onFeedback = () =>
    run('feedback', async () => {
      const answer = await giveFeedback.mutateAsync(feedbackRequest(currentLyrics, songMetadata, language));
      setFeedback(parseProcedureResult('ai.feedback', answer).feedback);
      arrived('feedback');
    });
  const onSend = () => {
    const question = chatInput.trim();
    if (question === '' || !ai.enabled || running.current.has('chat')) return;
    const withQuestion: ChatMessage[] = [...transcript, { role: 'user', content: question }];
    setTranscript(withQuestion);
    setChatInput('');
    void run('chat', async () => {
      const answer = await chat.mutateAsync(chatRequest(withQuestion, currentLyrics, songMetadata, language));
      const { reply } = parseProcedureResult('ai.chat', answer);
      setTranscript((messages) => [...messages, { role: 'assistant', content: reply }]);
      arrived('chat');
    });
  };

  const insert = onInsertText;
  const lyricsBlank = currentLyrics.trim() === '';

  if (!ai.enabled)
    return (
      <div className="ai-panel">
        <h2 className="ai-panel__heading">✨ AI Assist</h2>
        <p className="ai-panel__off" role="status">
          {AI_OFF_TEXT}
        </p>
      </div>
    );

  return (
    <div className="ai-panel" ref={root}>
      <h2 className="ai-panel__heading">✨ AI Assist</h2>
      <label className="ai-panel__tone">
        <span>TONE</span>
        <select id="ai-preferred-tone" value={tone} onChange={(event) => setTone(event.target.value)}>
          {AI_TONES.map((t) => (
            <option key={t} value={t}>
              {capitalised(t)}
            </option>
          ))}
        </select>
      </label>

      <ToolBox
        title="✨ Suggest Line"
        open={openBoxes.has('suggest')}
        onToggle={() => toggle('suggest')}
        actions={
          <button type="button" disabled={busy('suggest')} onClick={() => void onSuggest()}>
            {label('suggest', 'Suggest')}
          </button>
        }
      >
        {suggestions.length > 0 && (
          <div className="ai-suggestions">
            {suggestions.map((text, index) =>
              insert ? (
                <button
                  key={index}
                  type="button"
                  className="ai-suggestion"
                  title="Click to insert"
                  onClick={() => insert(text, 'transcript')}
                >
                  {text}
                </button>
              ) : (
                <div key={index} className="ai-suggestion">
                  {text}
                </div>
              ),
            )}
          </div>
        )}
      </ToolBox>

      <ToolBox
        title="🎵 Generate Section"
        open={openBoxes.has('section')}
        onToggle={() => toggle('section')}
        actions={
          <>
            <select
              aria-label="Section type"
              value={sectionType}
              onChange={(event) => setSectionType(event.target.value as AiSectionType)}
            >
              {AI_SECTION_TYPES.map((type) => (
                <option key={type} value={type}>
                  {type}
                </option>
              ))}
            </select>
            <button type="button" disabled={busy('section')} onClick={() => void onSection()}>
              {label('section', 'Gen')}
            </button>
          </>
        }
      >
        {section !== null && (
          <AiResultBlock
            text={section}
            onInsert={
              insert ? () => insert(renumberSectionLabels(currentLyrics, section), 'block') : undefined
            }
          />
        )}
      </ToolBox>

      <ToolBox
        title="⭐ Full Song"
        open={openBoxes.has('song')}
        onToggle={() => toggle('song')}
        actions={
          <button type="button" disabled={busy('song')} onClick={() => void onSong()}>
            {label('song', 'Generate')}
          </button>
        }
      >
        <div className="ai-song-inputs">
          {(
            [
              ['genre', 'Genre', 'Genre'],
              ['mood', 'Mood', 'Mood'],
              ['theme', 'Theme / topic', 'Theme'],
              ['style', 'Style reference', 'Style reference'],
            ] as const
          ).map(([field, placeholder, name]) => (
            <input
              key={field}
              type="text"
              placeholder={placeholder}
              aria-label={name}
              value={songInputs[field]}
              onChange={(event) => setSongInputs((inputs) => ({ ...inputs, [field]: event.target.value }))}
            />
          ))}
        </div>
        {song !== null && (
          <AiResultBlock
            text={song}
            onInsert={insert ? () => insert(renumberSectionLabels(currentLyrics, song), 'block') : undefined}
          />
        )}
      </ToolBox>

      <ToolBox
        title="📝 Feedback"
        open={openBoxes.has('feedback')}
        onToggle={() => toggle('feedback')}
        actions={
          <button
            type="button"
            className="ai-feedback-button"
            disabled={busy('feedback') || lyricsBlank}
            style={lyricsBlank ? { opacity: 0.5 } : undefined}
            onClick={() => void onFeedback()}
          >
            {label('feedback', 'Analyse')}
          </button>
        }
      >
        {feedback !== null && <div className="ai-feedback">{renderAiMarkdown(feedback)}</div>}
      </ToolBox>

      <ToolBox title="💬 Chat" open={openBoxes.has('chat')} onToggle={() => toggle('chat')} actions={null}>
        <div className="ai-chat__transcript">
          {transcript.length === 0 ? (
            <p className="ai-chat__empty">Ask about rhyme schemes, structure, lyric ideas...</p>
          ) : (
            transcript.map((message, index) => (
              <div key={index} className={`ai-chat__message ai-chat__message--${message.role}`}>
                {renderAiMarkdown(message.content)}
              </div>
            ))
          )}
          <div ref={chatEnd} />
        </div>
        <div className="ai-chat__compose">
          <input
            type="text"
            placeholder="Ask your collaborator..."
            aria-label="Chat message"
            value={chatInput}
            onChange={(event) => setChatInput(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                onSend();
              }
            }}
          />
          <button
            type="button"
            aria-label="Send"
            disabled={chatInput.trim() === '' || busy('chat')}
            onClick={onSend}
          >
            {label('chat', '→')}
          </button>
        </div>
      </ToolBox>
    </div>
  );
}
