// The host services that need no cryptography, shared by every host: the Unicode mappings the
// web backend asks for and its diagnostic line.
const LOWERCASE = 0;
const NFD = 1;

// Strict: a decoder that substitutes U+FFFD, or drops a leading U+FEFF, would change the text.
const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const encoder = new TextEncoder();

export const textServices = {
  // unicodeMap returns the UTF-8 length of the lowercase mapping (kind 0) or of the NFD (kind 1)
  // of the valid UTF-8 `text`, and writes it to `out` when it fits.
  unicodeMap(kind, text, out) {
    const decoded = decoder.decode(text);
    let mapped;
    if (kind === LOWERCASE) mapped = decoded.toLowerCase();
    else if (kind === NFD) mapped = decoded.normalize('NFD');
    else return -1;
    const bytes = encoder.encode(mapped);
    const length = bytes.length;
    if (length <= out.length) out.set(bytes);
    bytes.fill(0);
    return length;
  },

  // diagnostic writes the library's one line (it ends in a line feed) to standard output:
  // process.stdout in Node.js, the console in a browser.
  diagnostic(line) {
    const stdout = typeof process === 'object' && process !== null ? process.stdout : undefined;
    if (stdout && typeof stdout.write === 'function') stdout.write(line);
    else console.log(line.replace(/\n$/, ''));
  },
};
