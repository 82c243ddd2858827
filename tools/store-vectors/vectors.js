#!/usr/bin/env node
// Cross-checks the local store's cipher against an independent implementation (crypto-js, whose AES
// takes a 512-bit key and then runs 22 rounds with the generalised key expansion).
//
//   node vectors.js make  > ../../core/store/testdata/cipher_vectors.json
//   node vectors.js check <file written by store_test>
//
// "make" is deterministic: keys, IVs and plaintexts come from a fixed seed, so running it again
// gives the same file. "check" decrypts the stored texts the client wrote and compares them with
// the plaintexts it recorded beside them.
'use strict';

const fs = require('fs');
const CryptoJS = require('crypto-js');

// xorshift32: only needs to be repeatable, not strong.
function byteSource(seed) {
  let state = seed >>> 0;
  return (count) => {
    const out = Buffer.alloc(count);
    for (let i = 0; i < count; i++) {
      state ^= state << 13; state >>>= 0;
      state ^= state >>> 17;
      state ^= state << 5; state >>>= 0;
      out[i] = state & 0xff;
    }
    return out;
  };
}

const toWords = (buffer) => CryptoJS.enc.Hex.parse(buffer.toString('hex'));
const fromWords = (words) => Buffer.from(CryptoJS.enc.Hex.stringify(words), 'hex');

function encryptBytes(key, iv, plaintext) {
  const sealed = CryptoJS.AES.encrypt(toWords(plaintext), toWords(key), {
    iv: toWords(iv), mode: CryptoJS.mode.CBC, padding: CryptoJS.pad.Pkcs7,
  });
  return fromWords(sealed.ciphertext);
}

// The store's text form: IV as 32 lower-case hex digits, then the ciphertext in padded Base64.
function storedText(keyText, iv, text) {
  const key = Buffer.from(keyText, 'utf8');
  const ciphertext = encryptBytes(key, iv, Buffer.from(text, 'utf8'));
  return iv.toString('hex') + ciphertext.toString('base64');
}

function openStoredText(keyText, stored) {
  const iv = CryptoJS.enc.Hex.parse(stored.slice(0, 32));
  const ciphertext = CryptoJS.enc.Base64.parse(stored.slice(32));
  const opened = CryptoJS.AES.decrypt({ ciphertext }, CryptoJS.enc.Utf8.parse(keyText), {
    iv, mode: CryptoJS.mode.CBC, padding: CryptoJS.pad.Pkcs7,
  });
  return opened.toString(CryptoJS.enc.Utf8);  // throws on malformed UTF-8
}

function make() {
  const next = byteSource(0x7e55a7);
  const lengths = [0, 1, 15, 16, 17, 1000];
  const keyText = next(32).toString('hex');  // the real key form: 64 lower-case hex characters
  const cbc = [];
  const keys = [
    ['any 64 bytes', next(64)],
    ['64-character key text', Buffer.from(keyText, 'utf8')],
    ['32 bytes', next(32)],
    ['24 bytes', next(24)],
    ['16 bytes', next(16)],
  ];
  for (const [keyName, key] of keys) {
    const keyLengths = key.length === 64 ? lengths : [0, 17, 1000];
    for (const length of keyLengths) {
      const iv = next(16);
      const plaintext = next(length);
      cbc.push({
        name: `${keyName}, ${length} bytes`,
        key: key.toString('hex'), iv: iv.toString('hex'),
        plaintext: plaintext.toString('hex'),
        ciphertext: encryptBytes(key, iv, plaintext).toString('hex'),
      });
    }
  }

  const texts = [
    ['empty record', '{}'],
    ['empty text', ''],
    ['one character', 'x'],
    ['15 characters', '{"a":"1234567"}'],
    ['16 characters', '{"a":"12345678"}'],
    ['17 characters', '{"a":"123456789"}'],
    ['profile with non-ASCII names', JSON.stringify({
      username: 'zoe', first_name: 'Zoë', last_name: 'Ångström-Øberg', third_name: 'Тимофеевич',
      timezone: 'Europe/Moskva', week_start: 'Monday', is_specialist: false,
    })],
    ['draft with emoji and CJK', JSON.stringify({
      oldMessage: { text: 'Привет 👋 — 今日は、世界 ✓ café', chat_id: 42, files: [] },
    })],
    ['settings', JSON.stringify({ theme: 'dark', language: 'pt', debugModeValue: 'false' })],
    ['1000 bytes of JSON', JSON.stringify({ note: 'ü'.repeat(494) + 'x' })],
  ];
  const stored = texts.map(([name, text]) => {
    const iv = next(16);
    return { name, keyText, iv: iv.toString('hex'), plaintext: text, stored: storedText(keyText, iv, text) };
  });
  for (const entry of stored) {
    if (openStoredText(keyText, entry.stored) !== entry.plaintext) throw new Error(`round trip: ${entry.name}`);
  }
  const about = 'Made by tools/store-vectors/vectors.js with crypto-js ' +
    require('crypto-js/package.json').version + '; all binary fields are hex.';
  process.stdout.write(JSON.stringify({ about, cbc, stored }, null, 1) + '\n');
}

function check(file) {
  const written = JSON.parse(fs.readFileSync(file, 'utf8'));
  let passed = 0;
  let failed = 0;
  for (const record of written.records) {
    let opened;
    try {
      opened = openStoredText(written.keyText, record.stored);
    } catch (error) {
      opened = `<${error.message}>`;
    }
    if (opened === record.plaintext) {
      passed++;
    } else {
      failed++;
      console.log(`mismatch: ${JSON.stringify(record.plaintext)} read as ${JSON.stringify(opened)}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

const [mode, file] = process.argv.slice(2);
if (mode === 'make') {
  make();
} else if (mode === 'check' && file) {
  check(file);
} else {
  console.error('usage: node vectors.js make | node vectors.js check <file>');
  process.exitCode = 2;
}
