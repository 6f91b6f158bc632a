// A read of the service that failed: what happened, and a way to ask again.
export interface LoadErrorProps {
  text: string;
  retrying: boolean;
  onRetry(): void;
}

export function LoadError({ text, retrying, onRetry }: LoadErrorProps) {
  return (
    <div className="pp-load-error" role="alert">
      <p>{text}</p>
      <button type="button" className="pp-btn" disabled={retrying} onClick={onRetry}>
        Try again
      </button>
    </div>
  );
}
