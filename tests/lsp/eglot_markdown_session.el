;; An Emacs session on a user's own set-up, run by qlm_lsp_setups_test.cpp as `emacs --batch
;; -l eglot_markdown_session.el`: starts as an interactive Emacs does (the packages, Debian's
;; elpa-* among them, activated, then ~/.emacs.d/init.el, the README's set-up), visits
;; $QLM_DOCUMENT, runs what follows a command (where eglot-ensure connects), waits for the
;; diagnostics that eglot hands flymake, and writes them to $QLM_OUT as qlm check writes its
;; lines (LINE:COLUMN: WORD, the column in characters), then the major mode and the
;; languageId eglot sent, or "error: " and what Emacs reported. Every wait is bounded.
(package-activate-all)
(load (expand-file-name "~/.emacs.d/init.el") nil t)
(let ((coding-system-for-read 'utf-8) (result "") (tries 0))
  (condition-case err
      (progn
        (find-file (getenv "QLM_DOCUMENT"))
        (run-hooks 'post-command-hook)
        (while (and (< tries 200) (null (flymake-diagnostics)))
          (setq tries (1+ tries))
          (accept-process-output nil 0.1))
        (dolist (d (sort (flymake-diagnostics)
                         (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b)))))
          (let ((beg (flymake-diagnostic-beg d)))
            (setq result (concat result (format "%d:%d: %s\n" (line-number-at-pos beg)
                                                (1+ (- beg (save-excursion (goto-char beg) (line-beginning-position))))
                                                (buffer-substring-no-properties beg (flymake-diagnostic-end d)))))))
        (setq result (concat result (format "mode %s, languageId %s\n" major-mode
                                            (and (eglot-current-server) (eglot--language-id (eglot-current-server)))))))
    (error (setq result (concat result "error: " (error-message-string err) "\n"))))
  (let ((coding-system-for-write 'utf-8))
    (write-region result nil (getenv "QLM_OUT"))))
