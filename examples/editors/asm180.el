;;; asm180.el --- asm180 as the language server of Emacs, through eglot

;; eglot comes with Emacs 29 and later (M-x package-install RET eglot on Emacs 26 to 28).
;; Load this file from your init file, (load "/path/to/asm180.el"), or paste it there: the
;; .asm and .inc files open in asm-mode and start `asm180 --lsp', one server for each
;; project (the version-controlled folder, else the file's directory).

(add-to-list 'auto-mode-alist '("\\.\\(asm\\|ASM\\|inc\\|INC\\)\\'" . asm-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               '(asm-mode . ("asm180" "--lsp"
                             ;; As on the command line; [] for none.
                             :initializationOptions (:arguments [] :mainFiles [])))))

(add-hook 'asm-mode-hook #'eglot-ensure)

;; A project with settings of its own says so in .dir-locals.el at its root, which the server
;; is asked for (workspace/configuration, section asm180):
;;
;;   ((nil . ((eglot-workspace-configuration
;;             . (:asm180 (:arguments ["--include-dir=include" "--define=CPU_KHZ=9216"]
;;                         :mainFiles ["blink.asm"]))))))

;;; asm180.el ends here
