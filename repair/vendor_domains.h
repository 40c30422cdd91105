// The vendor's web domains, whose sites the deposit client's pages need cookies from. The
// one place where they are named.
#pragma once

// The vendor's company site.
#define VENDOR_COMPANY_DOMAIN "velmora.example"
// The vendor's deposit service.
#define VENDOR_DEPOSIT_DOMAIN "zirdeposit.example"
