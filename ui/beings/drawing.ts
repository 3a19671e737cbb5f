// The drawing of a being as data: a small tree of SVG elements in a 64 × 64 view box. BeingSvg turns
// the tree into React elements; keeping it as data makes the figure a pure function of its inputs.
import { CLASSES, COLORS, type Being, type ClassId, type TraitId } from './data';

export interface SvgNode {
  tag: 'g' | 'circle' | 'rect' | 'path';
  attrs: Record<string, string | number>;
  children?: SvgNode[];
}

export type BeingVariant = 'full' | 'mini';

/** Shrinks the body to 80 % and lowers it so traits can stand above and beside it. */
export const BODY_TRANSFORM = 'translate(32 38) scale(.8) translate(-32 -32)';

/** Marks the group of eyes that blinks. */
export const EYES_CLASS = 'being-eyes';

const { gold, ember, ink, cream, steel } = COLORS;

const circle = (cx: number, cy: number, r: number, fill: string): SvgNode => ({
  tag: 'circle',
  attrs: { cx, cy, r, fill },
});
const rect = (x: number, y: number, width: number, height: number, fill: string, rx = 0): SvgNode => ({
  tag: 'rect',
  attrs: rx ? { x, y, width, height, rx, fill } : { x, y, width, height, fill },
});
const path = (d: string, fill: string, extra: Record<string, string | number> = {}): SvgNode => ({
  tag: 'path',
  attrs: { d, fill, ...extra },
});
const group = (children: SvgNode[], attrs: Record<string, string | number> = {}): SvgNode => ({
  tag: 'g',
  attrs,
  children,
});

/** A four-pointed sparkle of radius r whose sides curve in towards the centre. */
function sparkle(cx: number, cy: number, r: number, fill: string): SvgNode {
  const q = (x: number, y: number) => `Q${cx} ${cy} ${x} ${y}`;
  return path(
    `M${cx} ${cy - r}${q(cx + r, cy)}${q(cx, cy + r)}${q(cx - r, cy)}${q(cx, cy - r)}Z`,
    fill,
  );
}

/** A thin lens from (32, 9) to (32, 55): one spindle of the coord's six-pointed star. */
const SPINDLE = 'M32 9Q34.4 32 32 55Q29.6 32 32 9Z';

interface ClassArt {
  face: SvgNode[];
  eyes: SvgNode[];
  miniFace: SvgNode[];
  miniEyes: SvgNode[];
}

function classArt(id: ClassId): ClassArt {
  switch (id) {
    case 'ops': {
      // The quadratic's control point sits at y 53.2 so the curve passes through (32, 49.2).
      const smile = path('M26.5 45.2Q32 53.2 37.5 45.2', 'none', {
        stroke: ink,
        'stroke-width': 3.4,
        'stroke-linecap': 'round',
      });
      const eyes = [circle(32, 27, 11, cream), circle(32, 27.5, 5, ink), circle(34, 25.5, 1.7, cream)];
      return { face: [smile], eyes, miniFace: [], miniEyes: eyes };
    }
    case 'scout': {
      const eyes = [
        path('M32 12Q36.2 26.8 51 31Q36.2 35.2 32 50Q27.8 35.2 13 31Q27.8 26.8 32 12Z', cream),
        circle(32, 31, 5.2, ink),
        circle(34, 29.3, 1.6, cream),
      ];
      return { face: [], eyes, miniFace: [], miniEyes: eyes };
    }
    case 'support': {
      const flame = path('M34 9.5C38.5 18 47 26 47 39A15 15 0 0 1 17 39C17 29 25 20 34 9.5Z', ink);
      const eyes = [circle(26.5, 37.5, 3.2, gold), circle(37.5, 37.5, 3.2, gold)];
      return { face: [flame], eyes, miniFace: [flame], miniEyes: eyes };
    }
    case 'coord': {
      const star = group([
        path(SPINDLE, ember),
        path(SPINDLE, ember, { transform: 'rotate(60 32 32)' }),
        path(SPINDLE, ember, { transform: 'rotate(-60 32 32)' }),
      ]);
      const eyes = [circle(32, 32, 10, cream), circle(32, 32.5, 4.6, ink), circle(34, 30.5, 1.6, cream)];
      return { face: [star], eyes, miniFace: [star], miniEyes: eyes };
    }
  }
}

interface TraitArt {
  back?: SvgNode[];
  face?: SvgNode[];
  front?: SvgNode[];
}

function traitArt(id: TraitId): TraitArt {
  switch (id) {
    case 'roof':
      return {
        back: [rect(43, 6.5, 6, 11, ember)],
        // A chevron band whose eaves end in short flat cuts between y 24 and y 26.
        front: [path('M3.5 24L32 3.5L60.5 24V26H52.2L32 11.5L11.8 26H3.5Z', ember, { 'stroke-linejoin': 'round' })],
      };
    case 'fangs':
      return {
        face: [
          rect(23.5, 42.2, 17, 2.4, gold, 1.2),
          path('M25.2 44.4L27.6 52.5L30 44.4Z', gold),
          path('M34 44.4L36.4 52.5L38.8 44.4Z', gold),
        ],
      };
    case 'tail':
      return { back: [path('M11.5 45Q12.5 57.5 5.5 63Q18.5 61.5 25 54Z', gold)] };
    case 'hardhat':
      return {
        front: [
          path('M15 21.5A17 15.5 0 0 1 49 21.5Z', gold),
          rect(29.8, 6.4, 4.4, 14.6, '#e8bd6f', 1.5),
          rect(9, 20.5, 46, 5, gold, 2.5),
        ],
      };
    case 'bolt':
      return { front: [path('M37.4 0.6L25.8 13.4H32.3L27.6 22.6L39.8 8.9H33.4Z', gold, { 'stroke-linejoin': 'round' })] };
    case 'antenna':
      return {
        back: [rect(31, 4, 2.4, 13, steel, 1.2)],
        front: [circle(32.2, 5, 4.2, gold), rect(3.5, 33, 6, 10, steel, 2), rect(54.5, 33, 6, 10, steel, 2)],
      };
    case 'needle':
      return { front: [path('M32 0.5L39 14H25Z', ember)] };
    case 'bars':
      // The bars stand on a common foot at y 24, hidden behind the body.
      return {
        back: [rect(14.5, 10, 6.5, 14, gold, 2.5), rect(28.75, 8, 6.5, 16, gold, 2.5), rect(43, 4, 6.5, 20, gold, 2.5)],
      };
    case 'cap':
      return {
        front: [
          path('M18 14V20.5Q32 26 46 20.5V14Z', ink, { stroke: gold, 'stroke-width': 1.4, 'stroke-linejoin': 'round' }),
          path('M5 11L32 2L59 11L32 20Z', ink, { stroke: gold, 'stroke-width': 1.4, 'stroke-linejoin': 'round' }),
          path('M32 11L53 13V25', 'none', { stroke: ember, 'stroke-width': 1.6, 'stroke-linecap': 'round' }),
          rect(51.2, 24, 3.6, 5.5, ember, 1.2),
        ],
      };
    case 'sprout':
      return {
        back: [rect(31, 6, 2.6, 12, gold, 1.3)],
        front: [
          path('M32.3 8.5Q22.5 11.5 17.5 1.5Q28.5 0.5 32.3 8.5Z', gold),
          path('M32.3 7.5Q40.5 9.5 47 0.5Q36 -1.5 32.3 7.5Z', gold),
        ],
      };
    case 'stars':
      return { front: [sparkle(46, 9, 7.5, gold), sparkle(17, 8, 5.5, ember)] };
    case 'flame':
      return {
        back: [
          path(
            'M16 24C14.5 15 18.5 9.5 22 5.5C22 10 23.5 12.5 26 13.5C26 6.5 28.5 1.5 32 -2.5C35.5 1.5 38 6.5 38 13.5C40.5 12.5 42 10 42 5.5C45.5 9.5 49.5 15 48 24Z',
            ember,
          ),
          path('M24.5 24C23.5 18 26.5 13.5 28.5 11C29 13.5 30 15 31.3 15.6C31.3 11 32 8 33.5 5.5C36.5 9.5 38.5 14.5 37.5 17.5C38.6 16.8 39.4 15.6 40 14C41.8 17.5 41.5 21 40 24Z', gold),
        ],
      };
  }
}

/** The rim's width in view-box units: never thinner than about 1.25 screen pixels. */
export function rimWidth(klass: ClassId, size: number, variant: BeingVariant): number {
  const rim = CLASSES[klass].rim;
  if (!rim) return 0;
  const scale = variant === 'full' ? 0.8 : 1;
  return Math.max(rim.width, (1.25 * 64) / size / scale);
}

function bodyNode(klass: ClassId, size: number, variant: BeingVariant): SvgNode {
  const spec = CLASSES[klass];
  if (!spec.rim) return circle(32, 32, 30, spec.body);
  const width = rimWidth(klass, size, variant);
  return {
    tag: 'circle',
    attrs: { cx: 32, cy: 32, r: round(30 - width / 2), fill: spec.body, stroke: spec.rim.color, 'stroke-width': round(width) },
  };
}

function round(value: number): number {
  return Math.round(value * 1000) / 1000;
}

/**
 * The elements of one being, in drawing order. The mini variant (small sizes) has no traits and
 * a simpler face; the full one draws the trait's back layer, the shrunk body with face, trait face
 * and eyes, then the trait's front layer.
 */
export function beingDrawing(being: Being | 'placeholder', size: number, variant: BeingVariant): SvgNode[] {
  if (being === 'placeholder') {
    const disc = circle(32, 32, 30, COLORS.placeholder);
    return variant === 'full' ? [group([disc], { transform: BODY_TRANSFORM })] : [disc];
  }
  const art = classArt(being.klass);
  const body = bodyNode(being.klass, size, variant);
  if (variant === 'mini') {
    return [body, ...art.miniFace, group(art.miniEyes, { class: EYES_CLASS })];
  }
  const trait = being.trait ? traitArt(being.trait) : {};
  return [
    ...(trait.back ?? []),
    group([body, ...art.face, ...(trait.face ?? []), group(art.eyes, { class: EYES_CLASS })], {
      transform: BODY_TRANSFORM,
    }),
    ...(trait.front ?? []),
  ];
}
