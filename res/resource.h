/* Resource and control ids of the program's dialogs, bitmaps and icon.
   Shared by the resource script and the code; plain #defines so windres can read it. */
#ifndef SUPPORTAL_RESOURCE_H
#define SUPPORTAL_RESOURCE_H

/* Dialog templates */
#define IDD_WELCOME             101
#define IDD_MAIN                102
#define IDD_PROGRESS            109

/* Program icon */
#define IDI_SUPPORTAL           103

/* Main dialog button faces */
#define IDB_DEVICE_MANAGER      113
#define IDB_CALIBRATE_TS220     114
#define IDB_CALIBRATE_TS230     115
#define IDB_DELETE_DATABASE     116
#define IDB_MANAGE_DRIVERS      117
#define IDB_USB_POWER           118
#define IDB_REMOTE_SUPPORT      119
#define IDB_REPAIR_COOKIES      120
#define IDB_SEND_FILES          121
#define IDB_RESET_PERMISSIONS   122
#define IDB_EXIT_PROGRAM        123
#define IDB_CALIBRATE_TS240     124
#define IDB_CALIBRATE_CX30      126
#define IDB_CHECK_COMPUTER      127

/* Welcome dialog: Accept is IDOK (1), Decline is IDCANCEL (2) */
#define IDC_WELCOME_TEXT        1004

/* Main dialog buttons; Exit Program is IDCANCEL (2) */
#define IDC_USB_POWER           3
#define IDC_SEND_FILES          1005
#define IDC_RESET_PERMISSIONS   1007
#define IDC_MANAGE_DRIVERS      1009
#define IDC_CALIBRATE_TS220     1010
#define IDC_CALIBRATE_TS230     1011
#define IDC_DELETE_DATABASE     1012
#define IDC_REMOTE_SUPPORT      1013
#define IDC_DEVICE_MANAGER      1014
#define IDC_REPAIR_COOKIES      1015
#define IDC_CALIBRATE_TS240     1046
#define IDC_CALIBRATE_CX30      1047
#define IDC_CHECK_COMPUTER      1052

/* Main dialog labels and group headings (no behaviour of their own) */
#define IDC_SOFTWARE_TOOLS      1100
#define IDC_SCANNER_TOOLS       1101
#define IDC_DRIVER_TOOLS        1102
#define IDC_LABEL_OFFSET        2000 /* the label beside button n has the id n + IDC_LABEL_OFFSET */

/* Progress dialog */
#define IDC_PROGRESS_BAR        1031
#define IDC_PROGRESS_TEXT       1035

/* Each subsystem's templates and controls go in its own section below; control ids repeat
   across dialogs, so every name carries its dialog's prefix. */

/* ---- collect: diagnostic gathering ---- */


/* ---- upload: archive, upload and login dialogs ---- */
#define IDD_UPLOAD_LOGIN        106
#define IDD_UPLOAD_PROGRESS     107
#define IDD_ARCHIVE_PROGRESS    108

/* Login dialog: Cancel is IDCANCEL (2) */
#define IDC_LOGIN_USERNAME      1000
#define IDC_LOGIN_PASSWORD      1001
#define IDC_LOGIN_PROMPT        1016
#define IDC_LOGIN_UPLOAD        1023
#define IDC_LOGIN_LOCATION      1028
#define IDC_LOGIN_SERVER        1033

/* Upload dialog: Cancel, later Close, is IDCANCEL (2) */
#define IDC_UPLOAD_STATUS       1016
#define IDC_UPLOAD_DETAIL       1030
#define IDC_UPLOAD_BAR          1031
#define IDC_UPLOAD_SAVE         1051

/* Archive dialog ("Preparing upload data..."): Cancel is IDCANCEL (2) */
#define IDC_ARCHIVE_BAR         1031
#define IDC_ARCHIVE_TEXT        1036


/* ---- sendfiles: Send Files and Logs by Date dialogs ---- */
#define IDD_SEND_FILES          104
#define IDD_LOGS_BY_DATE        112

/* Send Files dialog: Send is 1023, Cancel is IDCANCEL (2) */
#define IDC_SENDFILES_GRID          500
#define IDC_SENDFILES_HEADER        1016
#define IDC_SENDFILES_PLACEHOLDER   1017
#define IDC_SENDFILES_TOTAL_SIZE    1019
#define IDC_SENDFILES_COUNT         1020
#define IDC_SENDFILES_ADDITIONAL    1021
#define IDC_SENDFILES_SEND          1023
#define IDC_SENDFILES_SELECT_ALL    1024
#define IDC_SENDFILES_UNSELECT_ALL  1025
#define IDC_SENDFILES_LOGS_BY_DATE  1044
#define IDC_SENDFILES_SAVE          1050

/* Logs by Date dialog: OK is IDOK (1), Cancel is IDCANCEL (2) */
#define IDC_LOGDATES_CALENDAR       1045


/* ---- grid and window helpers ---- */


/* ---- drivers: Manage Scanner Device Drivers and confirmation dialogs ---- */
#define IDD_CONFIRM_REMOVAL             110
#define IDD_MANAGE_DRIVERS              111
/* Manage Scanner Device Drivers; Close is IDCANCEL (2) */
#define IDC_MANAGE_DRIVERS_LIST         1037
#define IDC_MANAGE_DRIVERS_INSTALL      1038
#define IDC_MANAGE_DRIVERS_REMOVE       1039
#define IDC_MANAGE_DRIVERS_SELECT_ALL   1040
#define IDC_MANAGE_DRIVERS_CLEAR_ALL    1041
#define IDC_MANAGE_DRIVERS_ANNIHILATE   1042
#define IDC_MANAGE_DRIVERS_RESET        1043
#define IDC_MANAGE_DRIVERS_STATUS       1048
/* Confirmation of a removal list; Proceed is IDOK (1), Cancel is IDCANCEL (2) */
#define IDC_CONFIRM_REMOVAL_HEADER      1016
#define IDC_CONFIRM_REMOVAL_LIST        1036


/* ---- repair: repair tools ---- */


/* ---- checkup: Check This Computer ---- */
#define IDD_CHECKUP                     130
/* Close is IDCANCEL (2) */
#define IDC_CHECKUP_GRID                501
#define IDC_CHECKUP_HEADER              1053
#define IDC_CHECKUP_PLACEHOLDER         1054
#define IDC_CHECKUP_REPAIR              1055
#define IDC_CHECKUP_COPY                1056


#endif
