// A generated text as it stands, with the button that puts it into the editor when there is one.
export function AiResultBlock({ text, onInsert }: { text: string; onInsert?: () => void }) {
  return (
    <div className="ai-result">
      <pre className="ai-result__text">{text}</pre>
      {onInsert && (
        <button type="button" className="ai-result__insert" onClick={onInsert}>
          Insert into Editor
        </button>
      )}
    </div>
  );
}
