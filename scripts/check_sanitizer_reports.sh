#!/usr/bin/env bash
# Prints every sanitizer report a test run left in its reports folder (make test SANITIZE=1
# sets log_path there, one file a process) and fails when there is any.
# Usage: check_sanitizer_reports.sh FOLDER
set -euo pipefail

folder=$1
shopt -s nullglob
reports=("$folder"/report.*)
if [ ${#reports[@]} -eq 0 ]; then
    echo "sanitizers: no reports"
    exit 0
fi
for report in "${reports[@]}"; do
    echo "==== $report"
    cat "$report"
done
echo "sanitizers: ${#reports[@]} reports in $folder"
exit 1
