// The application's root component; the shell's views mount here as they are built.
export function App() {
  return (
    <main className="app" data-testid="app">
      <h1>Versari</h1>
    </main>
  );
}
