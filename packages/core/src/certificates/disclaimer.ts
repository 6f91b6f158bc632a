/** Shown under the certificate list and in the confirmation before one is created. */
export const CERTIFICATE_DISCLAIMER =
  'This is not a copyright registration. In the United States, copyright exists automatically the moment you write your lyrics — but you must register with the U.S. Copyright Office before you can file an infringement lawsuit, and registering early is what makes statutory damages and attorney’s fees available. A timestamp is evidence of WHEN your work existed. It does not create, register, or transfer any rights. Versari does not provide legal advice.';
