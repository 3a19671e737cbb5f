/** The body of a tab whose settings are not in this version yet. */
export function ComingSoon({ label }: { label: string }) {
  return (
    <div className="settings-coming-soon">
      <p className="settings-coming-soon-title">Coming soon</p>
      <p>{label} settings will be here in a later version of Quillmoor.</p>
    </div>
  );
}
