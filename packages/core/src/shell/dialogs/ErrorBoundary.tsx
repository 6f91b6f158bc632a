import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';

interface State {
  hasError: boolean;
  error: unknown;
}

const page: CSSProperties = {
  minHeight: '100vh',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: '#0a0e27',
  color: '#ffffff',
  fontFamily: '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif',
};
const card: CSSProperties = {
  maxWidth: 520,
  width: '100%',
  padding: '40px 36px',
  background: '#16213e',
  border: '1px solid #1a1d38',
  borderRadius: 12,
  boxSizing: 'border-box',
};
const button: CSSProperties = {
  padding: '10px 20px',
  borderRadius: 8,
  border: 'none',
  fontSize: 14,
  cursor: 'pointer',
  marginRight: 12,
};

/** Catches failures while rendering the signed-in application and offers a way back. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, State> {
  override state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] Uncaught render error:', error, info.componentStack);
  }

  override render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    const { error } = this.state;
    const message = error instanceof Error && error.message ? error.message : 'An unexpected error occurred.';
    const stack = error instanceof Error ? (error.stack ?? '') : String(error);
    return (
      <main style={page}>
        <div style={card}>
          <h1 style={{ margin: '0 0 12px', fontSize: 22, fontWeight: 700, color: '#ff6b6b' }}>
            Something went wrong
          </h1>
          <p style={{ margin: '0 0 24px', fontSize: 14, color: '#c0c0c0' }}>{message}</p>
          <div style={{ marginBottom: 20 }}>
            <button
              type="button"
              style={{ ...button, background: 'linear-gradient(135deg, #9d4edd, #7209b7)', color: '#ffffff' }}
              onClick={() => this.setState({ hasError: false, error: null })}
            >
              Try to Recover
            </button>
            <button
              type="button"
              style={{ ...button, background: 'rgba(157, 78, 221, 0.15)', color: '#9d4edd' }}
              onClick={() => window.location.reload()}
            >
              Reload App
            </button>
          </div>
          <details>
            <summary style={{ cursor: 'pointer', fontSize: 13, color: '#c0c0c0' }}>Error details</summary>
            <pre
              style={{
                fontFamily: 'monospace',
                fontSize: 11,
                maxHeight: 200,
                overflow: 'auto',
                whiteSpace: 'pre-wrap',
                wordBreak: 'break-all',
                color: '#c0c0c0',
              }}
            >
              {stack}
            </pre>
          </details>
        </div>
      </main>
    );
  }
}
