import { useState } from 'react';
import { errorText } from '../foundation/client/errors';
import Avatar, { BeingSvg } from './Avatar';
import { CLASS_ORDER, CLASSES, PALETTE, TRAITS, type Being } from './data';
import { EmojiPalette } from './EmojiPalette';
import { ForgeAnimation } from './ForgeAnimation';
import { primeForgeSound } from './forgeSound';
import { HammerGlyph, LiveFlameGlyph } from './glyphs';
import { usePrefersReducedMotion } from './reducedMotion';
import './gallery.css';

const SIZES = [16, 24, 40, 64];

function plain(klass: Being['klass']): Being {
  return { klass, trait: null, source: 'slug' };
}

type Trial = { outcome: 'forge' | 'fail'; work: Promise<string> };

/** Every class and trait, the small forms, the glyphs, the palette and the forge, for review. */
export function BeingsGallery() {
  const [emoji, setEmoji] = useState('🤖');
  const [trial, setTrial] = useState<Trial | null>(null);
  const [note, setNote] = useState('');
  const reducedMotion = usePrefersReducedMotion();

  function forge(outcome: Trial['outcome']) {
    primeForgeSound();
    setNote('');
    const work = new Promise<string>((resolve, reject) => {
      window.setTimeout(() => (outcome === 'forge' ? resolve(emoji) : reject(new Error('The forge went cold.'))), 1500);
    });
    setTrial({ outcome, work });
  }

  return (
    <section className="beings-gallery" aria-labelledby="beings-title">
      <header>
        <h2 id="beings-title">Beings</h2>
        <p className="beings-lede">Every agent is a being forged from its emoji: four classes, twelve traits.</p>
      </header>

      <section aria-labelledby="beings-classes">
        <h3 id="beings-classes">Classes</h3>
        <ul className="beings-grid">
          {CLASS_ORDER.map((klass) => (
            <li key={klass} className="beings-card">
              <BeingSvg being={plain(klass)} size={96} blink={!reducedMotion} />
              <span className="beings-name">{CLASSES[klass].name}</span>
            </li>
          ))}
          <li className="beings-card">
            <BeingSvg being="placeholder" size={96} />
            <span className="beings-name">Placeholder</span>
          </li>
        </ul>
      </section>

      <section aria-labelledby="beings-traits">
        <h3 id="beings-traits">Traits</h3>
        <ul className="beings-grid">
          {PALETTE.map((entry) => (
            <li key={entry.emoji} className="beings-card">
              <BeingSvg being={{ klass: entry.klass, trait: entry.trait, source: 'palette' }} size={96} />
              <span className="beings-name">
                {entry.emoji} {TRAITS[entry.trait].name}
              </span>
              <span className="beings-meta">{CLASSES[entry.klass].name}</span>
            </li>
          ))}
        </ul>
      </section>

      <section aria-labelledby="beings-sizes">
        <h3 id="beings-sizes">Sizes</h3>
        <table className="beings-sizes">
          <thead>
            <tr>
              <th scope="col">Emoji</th>
              {SIZES.map((size) => (
                <th key={size} scope="col">
                  {size} px
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {['🛠️', '🧭', '🏠', '🌱', '🐙'].map((sample) => (
              <tr key={sample}>
                <th scope="row">{sample}</th>
                {SIZES.map((size) => (
                  <td key={size}>
                    <Avatar agent={{ slug: `sample-${sample}`, emoji: sample, configLoaded: true }} size={size} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </section>

      <section aria-labelledby="beings-glyphs">
        <h3 id="beings-glyphs">Working glyphs</h3>
        <p className="beings-glyph-row">
          <LiveFlameGlyph size={26} /> <span>Working</span> <HammerGlyph size={28} /> <span>Forging</span>
        </p>
      </section>

      <section aria-labelledby="beings-forge" className="beings-forge">
        <h3 id="beings-forge">Forge</h3>
        <EmojiPalette
          value={emoji}
          onChange={(next) => {
            setEmoji(next);
            setTrial(null);
          }}
          disabled={trial !== null && note === ''}
        />
        <ForgeAnimation
          emoji={emoji}
          slug="gallery"
          work={trial?.work ?? null}
          onRevealed={() => setNote('Revealed.')}
          onCooled={(error) => {
            setNote(errorText(error, 'The forge failed.'));
            setTrial(null);
          }}
        />
        <div className="beings-actions">
          <button type="button" className="button" onClick={() => forge('forge')}>
            Forge
          </button>
          <button type="button" className="button" onClick={() => forge('fail')}>
            Forge and fail
          </button>
          <span role="status">{note}</span>
        </div>
      </section>
    </section>
  );
}
