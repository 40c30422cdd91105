// Names of the deposit client that this program supports: its folders and registry key.
#pragma once

#define PRODUCT_BRAND_FOLDER "Velmora Imaging"
#define PRODUCT_NAME         "Duvozo Zurorar Idirova"
// Under HKEY_LOCAL_MACHINE.
#define PRODUCT_REGISTRY_KEY "Software\\" PRODUCT_BRAND_FOLDER "\\" PRODUCT_NAME
