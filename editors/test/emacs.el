;;; emacs.el --- run by emacs.test.js in a batch Emacs: loads the example configuration of
;;; examples/editors with eglot, opens the project's files as a user would, and writes down
;;; what eglot got (Flymake's diagnostics, hover, definition) for the test to judge.
;;; ASM180_EMACS_CASES names the JSON file of what to do, ASM180_EMACS_RESULT where to write.

(require 'json)
(require 'cl-lib)
(let* ((cases (json-read-file (getenv "ASM180_EMACS_CASES")))
       (timeout (/ (alist-get 'timeout cases) 1000.0))
       (result nil))
  (cl-flet ((wait (condition)
              (let ((end (+ (float-time) timeout)))
                (while (and (not (funcall condition)) (< (float-time) end))
                  (accept-process-output nil 0.05)))))
    (condition-case err
        (progn
          (load (alist-get 'example cases) nil t)
          (require 'eglot)
          (dolist (file (append (alist-get 'open cases) nil))
            (find-file file)
            ;; eglot-ensure starts the server after the command that opened the file.
            (run-hooks 'post-command-hook)
            (wait #'eglot-current-server))
          (let ((diagnostics nil))
            (dolist (entry (alist-get 'diagnostics cases))
              (with-current-buffer (find-buffer-visiting (symbol-name (car entry)))
                ;; Flymake starts its backends after a command, or when idle; batch is neither.
                (flymake-start)
                (wait (lambda () (>= (length (flymake-diagnostics)) (cdr entry))))
                (push (cons (symbol-name (car entry))
                            (vconcat
                             (mapcar (lambda (d)
                                       (let ((beg (flymake-diagnostic-beg d)))
                                         `((line . ,(1- (line-number-at-pos beg)))
                                           (character . ,(save-excursion (goto-char beg) (current-column)))
                                           (message . ,(flymake-diagnostic-text d)))))
                                     (flymake-diagnostics))))
                      diagnostics)))
            (push (cons 'diagnostics diagnostics) result))
          (let ((answers nil))
            (dolist (request (append (alist-get 'requests cases) nil))
              (with-current-buffer (find-buffer-visiting (alist-get 'file request))
                (push (jsonrpc-request (eglot-current-server)
                                       (intern (concat ":" (alist-get 'method request)))
                                       `(:textDocument (:uri ,(eglot--path-to-uri (buffer-file-name)))
                                         :position (:line ,(alist-get 'line (alist-get 'position request))
                                                    :character ,(alist-get 'character (alist-get 'position request)))))
                      answers)))
            (push (cons 'answers (vconcat (nreverse answers))) result))
          (push (cons 'servers (length (hash-table-values eglot--servers-by-project))) result))
      (error (push (cons 'error (error-message-string err)) result)))
    (with-temp-file (getenv "ASM180_EMACS_RESULT")
      (insert (json-encode result)))
    (ignore-errors (eglot-shutdown (eglot-current-server)))))
