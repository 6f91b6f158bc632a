// verify-certificate <file.vrts> [--lyrics <file>] [--key-id <hex>]: checks a certificate offline; prints "valid"
// or the first failing check, and exits 0 or 1.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { NOT_A_CERTIFICATE, verifyCertificate } from '../src/authority/verifier.js';

function main(argv: string[]): number {
  let args;
  try {
    args = parseArgs({
      args: argv,
      allowPositionals: true,
      options: { lyrics: { type: 'string' }, 'key-id': { type: 'string' } },
    });
  } catch (error) {
    console.error((error as Error).message);
    return 1;
  }
  const [file] = args.positionals;
  if (args.positionals.length !== 1 || file === undefined) {
    console.error('usage: verify-certificate <file.vrts> [--lyrics <file>] [--key-id <hex>]');
    return 1;
  }
  let text: string;
  let lyrics: string | undefined;
  try {
    text = readFileSync(file, 'utf8');
    if (args.values.lyrics !== undefined) lyrics = readFileSync(args.values.lyrics, 'utf8');
  } catch (error) {
    console.error((error as Error).message);
    return 1;
  }
  const verdict = verifyCertificate(text, {
    ...(lyrics !== undefined ? { lyrics } : {}),
    ...(args.values['key-id'] !== undefined ? { keyId: args.values['key-id'] } : {}),
  });
  if (!verdict.valid) {
    console.log(verdict.failure === NOT_A_CERTIFICATE ? NOT_A_CERTIFICATE : `invalid: ${verdict.failure}`);
    return 1;
  }
  console.log('valid');
  // The embedded key proves only that the file is unchanged; who signed is the key id, to pin with --key-id.
  console.log(`signed at ${verdict.genTime} by key ${verdict.keyId}`);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
