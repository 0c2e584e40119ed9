/*
 * Resource ids for a test dialog and its list and edit controls.
 */
#pragma once
#define IDD_TEST 200
#define IDC_TEST_LIST 201
#define IDC_TEST_EDIT 202
