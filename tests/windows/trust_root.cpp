// Puts a PEM certificate authority into the current user's trusted root store, so the program
// under wine trusts the stand-in service. Wine cannot read a certificate-only PKCS#12 bundle,
// which is how Qt hands the program's own extra authority to Schannel; real Windows can.
//   trust_root.exe <ca.pem>
#include <wincrypt.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_root <ca.pem>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (pem.empty() ||
      !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "no PEM certificate in %s\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root || !CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    std::fprintf(stderr, "could not add the certificate to the root store (error %lu)\n", GetLastError());
    return 1;
  }
  CertCloseStore(root, 0);
  std::printf("ok: the certificate is in the current user's root store\n");
  return 0;
}
